// The outside programs the tests start, held against their list
// (tests/tools.txt), which "./dev test" installs and checks before it
// builds: every program a test starts and every module its python code
// imports beyond the standard library is listed with the Debian package
// that gives it, and every line of the list is one a test needs. A test
// that starts a program the list lacks fails here, and not an hour into a
// run on a machine without that program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/program_run.h"
#include "qzk_test_paths.h"

namespace fs = std::filesystem;

namespace {

const char kList[] = "tests/tools.txt";
const char kModulePrefix[] = "python3:";

struct ListedTool {
    std::string name, package, forProgram;  // forProgram: the listed program that starts this one
    int line = 0;
};

// The list's entries; each line that is none of its forms goes to *faults.
std::vector<ListedTool> readList(const std::string& text, std::vector<std::string>* faults) {
    std::vector<ListedTool> tools;
    std::istringstream lines(text);
    std::string line;
    std::set<std::string> seen;
    for (int n = 1; std::getline(lines, line); n++) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        const std::string at = std::string(kList) + ":" + std::to_string(n) + ": ";
        if (!(w.size() == 2 || (w.size() == 4 && w[2] == "for"))) {
            faults->push_back(at + "not \"<program> <package>\" nor \"<program> <package> for <program>\": " + line);
            continue;
        }
        if (!seen.insert(w[0]).second) faults->push_back(at + w[0] + " is listed twice");
        tools.push_back({w[0], w[1], w.size() == 4 ? w[3] : "", n});
    }
    return tools;
}

// Where a source starts a program or imports a module. A program's name is
// "sure" where the source names it as one outright (a path in a program
// folder, the first of a list of arguments, a check that it is installed);
// otherwise it is a word in the place of a command's program in a shell
// line, which the list must hold only where a program of that name is
// installed, since the texts of messages and tables begin with words too.
struct Use {
    std::string name;
    int line = 0;
    bool sure = false;
};
struct Uses {
    std::vector<Use> programs, modules;
};

bool programChar(char c) { return isalnum((unsigned char)c) || c == '_' || c == '.' || c == '+' || c == '-'; }
bool identStart(char c) { return isalpha((unsigned char)c) || c == '_'; }

// The shell's own commands: they start no program where a shell runs them.
bool shellBuiltin(const std::string& w) {
    static const std::set<std::string> builtins = {
        "cd",   "echo", "printf", "test",  "[",    "exit",  "exec", "return", "command", "type",
        "set",  "export", "read", "wait",  "trap", "shift", "eval", "unset",  "true",    "false",
        ":",    "kill", "ulimit", "umask", "local", "source", "."};
    return builtins.count(w) > 0;
}

// Programs that run the program named after their own options, with the
// short options of theirs that take a value as the next word, and the
// number of further words before the program (timeout's duration).
struct Wrapper {
    const char* name;
    const char* valued;
    int positional;
};
const Wrapper kWrappers[] = {
    {"env", "uCS", 0},        {"exec", "a", 0},     {"command", "", 0},
    {"nice", "n", 0},         {"nohup", "", 0},     {"setsid", "", 0},
    {"timeout", "sk", 1},     {"xargs", "nIdLPsaE", 0}, {"strace", "eopsPuEIbOSUaX", 0},
    {"unshare", "", 0},       {"xvfb-run", "snefpw", 0}, {"stdbuf", "ioe", 0},
    {"sudo", "ugCDhpr", 0},
};

const Wrapper* wrapperOf(const std::string& w) {
    for (const Wrapper& x : kWrappers)
        if (w == x.name) return &x;
    return nullptr;
}

// The end of the shell word at `at`: quotes are kept whole.
size_t shellWordEnd(const std::string& s, size_t at) {
    char quote = 0;
    for (; at < s.size(); at++) {
        const char c = s[at];
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (c == '\\' && quote == '"')
                at++;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '\\') {
            at++;
        } else if (isspace((unsigned char)c) || strchr("|;&<>`()", c)) {
            break;
        }
    }
    return at < s.size() ? at : s.size();
}

size_t skipSpaces(const std::string& s, size_t at) {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t')) at++;
    return at;
}

std::string unquoted(const std::string& word) {
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < word.size(); i++) {
        const char c = word[i];
        if (quote && c == quote)
            quote = 0;
        else if (!quote && (c == '\'' || c == '"'))
            quote = c;
        else if (c == '\\' && quote != '\'' && i + 1 < word.size())
            out += word[++i];
        else
            out += c;
    }
    return out;
}

// How the start of a text stands: the text is a command line (COMMAND), or
// its first word counts only where the text goes on as a command line does
// (SHAPED: an option, a quote, a path, a redirection or an assignment after
// a space), or the text is also that word alone with more added to it
// (WORD_ALONE: "python3 " + script).
enum Start { COMMAND, SHAPED, WORD_ALONE };

void scanShell(const std::string& s, Start start, int line, std::vector<Use>* out);

// The command at `at` of shell text: its program, a wrapper's program, and
// the command line "sh -c" runs. Whether a command stands there, a builtin
// or a program.
bool commandAt(const std::string& s, size_t at, Start start, bool afterWrapper, int line, std::vector<Use>* out) {
    at = skipSpaces(s, at);
    size_t end = shellWordEnd(s, at);
    // Assignments before the command are the command's environment.
    while (end > at && identStart(s[at]) && s.substr(at, end - at).find('=') != std::string::npos) {
        at = skipSpaces(s, end);
        end = shellWordEnd(s, at);
    }
    const std::string word = s.substr(at, end - at);
    if (word.empty() || !isalpha((unsigned char)word[0])) return false;
    for (char c : word)
        if (!programChar(c)) return false;  // a path, a variable, a quoted text
    if (start != COMMAND) {
        const size_t next = skipSpaces(s, end);
        const std::string following = s.substr(next, shellWordEnd(s, next) - next);
        const bool argument = next > end && next < s.size() &&
                              (strchr("-'\"/$<>|&;", s[next]) ||
                               (identStart(s[next]) && following.find('=') != std::string::npos));
        if (!argument && !(start == WORD_ALONE && next == s.size())) return false;
    }
    // A shell runs its builtins itself; a wrapper runs its program as one.
    const bool builtin = !afterWrapper && shellBuiltin(word);
    if (!builtin) out->push_back({word, line, false});
    if (const Wrapper* w = wrapperOf(word)) {
        int positional = w->positional;
        for (size_t p = skipSpaces(s, end); p < s.size();) {
            const size_t e = shellWordEnd(s, p);
            const std::string arg = s.substr(p, e - p);
            if (arg.empty()) break;
            const size_t from = p;
            p = skipSpaces(s, e);
            if (arg[0] == '-') {
                if (arg.size() == 2 && strchr(w->valued, arg[1])) p = skipSpaces(s, shellWordEnd(s, p));
            } else if (!(!strcmp(w->name, "env") && arg.find('=') != std::string::npos) && positional-- <= 0) {
                commandAt(s, from, COMMAND, true, line, out);
                break;
            }
        }
    } else if (!builtin && (word == "sh" || word == "bash" || word == "dash")) {
        size_t p = skipSpaces(s, end);
        size_t e = shellWordEnd(s, p);
        if (s.compare(p, e - p, "-c") == 0) {
            p = skipSpaces(s, e);
            e = shellWordEnd(s, p);
            scanShell(unquoted(s.substr(p, e - p)), COMMAND, line, out);
        }
    }
    return true;
}

// The programs of a shell text: at its start, and after each operator that
// starts another command: a pipe, an "&", a backquote or "$(". A ";" or a
// line end parts commands in a script ("#!"), and in a command line where
// what follows goes on as a command line does; in other texts they part
// sentences and lines of code.
void scanShell(const std::string& s, Start start, int line, std::vector<Use>* out) {
    const bool script = s.rfind("#!", 0) == 0;
    bool shell = commandAt(s, 0, start, false, line, out) || script;
    for (size_t i = 0; i < s.size(); i++) {
        const char c = s[i];
        if (c == '|' || c == '&' || c == '`')
            shell = commandAt(s, i + 1, COMMAND, false, line, out) || shell;
        else if (c == '$' && i + 1 < s.size() && s[i + 1] == '(')
            shell = commandAt(s, i + 2, COMMAND, false, line, out) || shell;
    }
    for (size_t i = 0; shell && i < s.size(); i++)
        if (s[i] == ';' || s[i] == '\n') commandAt(s, i + 1, script ? COMMAND : SHAPED, false, line, out);
}

const char* const kProgramFolders[] = {"/usr/local/bin/", "/usr/bin/", "/bin/", "/usr/sbin/", "/sbin/"};

// Programs named by their path in a program folder.
void scanPaths(const std::string& s, int line, std::vector<Use>* out) {
    for (const char* folder : kProgramFolders) {
        const size_t n = strlen(folder);
        for (size_t at = s.find(folder); at != std::string::npos; at = s.find(folder, at + 1)) {
            if (at > 0 && (programChar(s[at - 1]) || s[at - 1] == '/')) continue;
            size_t end = at + n;
            while (end < s.size() && programChar(s[end])) end++;
            if (end > at + n) out->push_back({s.substr(at + n, end - at - n), line, true});
        }
    }
}

// The top-level modules of python import statements: at the text's start,
// after a line end, ";" or a quote.
void scanImports(const std::string& s, int line, std::vector<Use>* out) {
    for (size_t i = 0; i < s.size(); i++) {
        if (i > 0 && !strchr("\n;\"'", s[i - 1])) continue;
        size_t p = i;
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t')) p++;
        const bool from = s.compare(p, 5, "from ") == 0;
        if (!from && s.compare(p, 7, "import ") != 0) continue;
        p += from ? 5 : 7;
        while (true) {
            p = skipSpaces(s, p);
            size_t e = p;
            while (e < s.size() && (isalnum((unsigned char)s[e]) || s[e] == '_')) e++;
            if (e == p || !identStart(s[p])) break;
            const size_t dotted = e;
            while (e < s.size() && (isalnum((unsigned char)s[e]) || s[e] == '_' || s[e] == '.')) e++;
            const size_t afterName = skipSpaces(s, e);
            if (from && s.compare(afterName, 7, "import ") != 0) break;
            out->push_back({s.substr(p, dotted - p), line, true});
            if (from) break;
            p = afterName;
            if (s.compare(p, 3, "as ") == 0) {
                p = skipSpaces(s, p + 3);
                while (p < s.size() && (isalnum((unsigned char)s[p]) || s[p] == '_')) p++;
                p = skipSpaces(s, p);
            }
            if (p >= s.size() || s[p] != ',') break;
            p++;
        }
    }
}

// A C++ source's string literals, decoded, with where each begins (its
// opening quote) and ends (past its closing quote); literals side by side
// make one.
struct Literal {
    std::string text;
    int line = 0;
    size_t begin = 0, end = 0;
};

std::vector<Literal> cppLiterals(const std::string& src) {
    std::vector<Literal> out;
    int line = 1;
    for (size_t i = 0; i < src.size(); i++) {
        const char c = src[i];
        if (c == '\n') {
            line++;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n') i++;
            line++;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const size_t end = src.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? src.size() : end + 2;
            for (size_t k = i; k < stop; k++) line += src[k] == '\n';
            i = stop - 1;
        } else if (c == '\'') {
            if (i > 0 && isxdigit((unsigned char)src[i - 1])) continue;  // a digit separator
            size_t k = i + 1;
            if (k < src.size() && src[k] == '\\') k++;
            if (k + 1 < src.size() && src[k + 1] == '\'') i = k + 1;
        } else if (c == '"') {
            Literal lit;
            lit.line = line;
            lit.begin = i;
            if (i > 0 && src[i - 1] == 'R') {
                const size_t open = src.find('(', i);
                const std::string close = ")" + src.substr(i + 1, open - i - 1) + "\"";
                const size_t end = src.find(close, open);
                const size_t stop = end == std::string::npos ? src.size() : end;
                lit.text = src.substr(open + 1, stop - open - 1);
                line += (int)std::count(lit.text.begin(), lit.text.end(), '\n');
                i = std::min(src.size(), stop + close.size()) - 1;
            } else {
                size_t k = i + 1;
                for (; k < src.size() && src[k] != '"' && src[k] != '\n'; k++) {
                    if (src[k] != '\\' || k + 1 >= src.size()) {
                        lit.text += src[k];
                        continue;
                    }
                    const char e = src[++k];
                    lit.text += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                }
                i = k;
            }
            lit.end = i + 1;
            // Literals side by side are one text.
            size_t gap = lit.begin;
            while (gap > 0 && isspace((unsigned char)src[gap - 1])) gap--;
            if (!out.empty() && out.back().end == gap && gap < lit.begin) {
                out.back().text += lit.text;
                out.back().end = lit.end;
            } else {
                out.push_back(lit);
            }
        }
    }
    return out;
}

// What comes after a literal in the source: another piece of the same text
// (a "+", an adjacent literal, a macro), not a number.
bool continuedByText(const std::string& src, size_t end) {
    size_t p = end;
    while (p < src.size() && isspace((unsigned char)src[p])) p++;
    if (p >= src.size()) return false;
    if (src[p] == '"' || isupper((unsigned char)src[p])) return true;
    if (src[p] != '+') return false;
    p++;
    while (p < src.size() && isspace((unsigned char)src[p])) p++;
    return src.compare(p, 14, "std::to_string") != 0;
}

// Each name once a line, as surely as any of its finds names it.
Uses withoutRepeats(const Uses& u) {
    Uses out;
    for (auto [from, to] : {std::pair{&u.programs, &out.programs}, std::pair{&u.modules, &out.modules}})
        for (const Use& use : *from) {
            auto same = std::find_if(to->begin(), to->end(),
                                     [&](const Use& k) { return k.name == use.name && k.line == use.line; });
            if (same == to->end())
                to->push_back(use);
            else
                same->sure = same->sure || use.sure;
        }
    return out;
}

// The quoted names a call takes: haveTool("x") and pythonWith("a b").
void scanCalls(const std::string& src, const char* call, std::vector<Use>* out) {
    const std::string head = std::string(call) + "(\"";
    for (size_t at = src.find(head); at != std::string::npos; at = src.find(head, at + 1)) {
        const size_t from = at + head.size(), end = src.find('"', from);
        if (end == std::string::npos) break;
        const int line = 1 + (int)std::count(src.begin(), src.begin() + (long)at, '\n');
        std::istringstream words(src.substr(from, end - from));
        for (std::string w; words >> w;)
            if (w.find('/') == std::string::npos) out->push_back({w, line, true});
    }
}

// The functions of the tests that run a program from its list of arguments:
// those declared with the parameter "const std::vector<std::string>& argv".
void scanRunners(const std::string& src, std::set<std::string>* runners) {
    const std::string param = "(const std::vector<std::string>& argv";
    for (size_t at = src.find(param); at != std::string::npos; at = src.find(param, at + 1)) {
        size_t b = at;
        while (b > 0 && (isalnum((unsigned char)src[b - 1]) || src[b - 1] == '_')) b--;
        if (b < at) runners->insert(src.substr(b, at - b));
    }
}

Uses scanCpp(const std::string& src, const std::set<std::string>& runners) {
    Uses u;
    for (const Literal& lit : cppLiterals(src)) {
        scanPaths(lit.text, lit.line, &u.programs);
        scanImports(lit.text, lit.line, &u.modules);
        // The first of the arguments a runner takes: discRun({"bchunk", ...}).
        size_t b = lit.begin;
        while (b > 0 && isspace((unsigned char)src[b - 1])) b--;
        if (b >= 2 && src.compare(b - 2, 2, "({") == 0) {
            size_t name = b - 2;
            while (name > 0 && (isalnum((unsigned char)src[name - 1]) || src[name - 1] == '_')) name--;
            bool program = runners.count(src.substr(name, b - 2 - name)) && !lit.text.empty();
            for (char c : lit.text) program = program && programChar(c);
            if (program) u.programs.push_back({lit.text, lit.line, true});
            continue;
        }
        for (size_t at = lit.text.find("command -v "); at != std::string::npos;
             at = lit.text.find("command -v ", at + 1)) {
            const size_t from = at + 11;
            size_t e = from;
            while (e < lit.text.size() && programChar(lit.text[e])) e++;
            if (e > from) u.programs.push_back({lit.text.substr(from, e - from), lit.line, true});
        }
        // A literal that is one word and a space, joined to more text, is
        // a command's start ("python3 " + script).
        const size_t word = lit.text.find_first_not_of(" \t");
        bool wholeWord = word == 0 && lit.text.size() > 1 && lit.text.back() == ' ' && continuedByText(src, lit.end);
        for (size_t k = 0; wholeWord && k + 1 < lit.text.size(); k++) wholeWord = programChar(lit.text[k]);
        scanShell(lit.text, wholeWord ? WORD_ALONE : SHAPED, lit.line, &u.programs);
    }
    scanCalls(src, "haveTool", &u.programs);
    scanCalls(src, "pythonWith", &u.modules);
    return withoutRepeats(u);
}

// A python source's imports, the programs its subprocess and os calls
// start, and the programs it names by path.
Uses scanPython(const std::string& src) {
    Uses u;
    std::istringstream lines(src);
    std::string text;
    for (int line = 1; std::getline(lines, text); line++) {
        const size_t code = text.find_first_not_of(" \t");
        if (code == std::string::npos || text[code] == '#') continue;
        // An import stands at a statement's start, not in a quoted text.
        scanImports(text.substr(code, text.find_first_of("'\"", code) - code), line, &u.modules);
        for (const char* quote : {"'", "\""})
            for (const char* folder : kProgramFolders)
                for (size_t at = text.find(std::string(quote) + folder); at != std::string::npos;
                     at = text.find(std::string(quote) + folder, at + 1))
                    scanPaths(text.substr(at + 1), line, &u.programs);
        for (const char* call : {"subprocess.run(", "subprocess.call(", "subprocess.check_call(",
                                 "subprocess.check_output(", "subprocess.Popen(", "os.system(", "os.popen(",
                                 "shutil.which("}) {
            for (size_t at = text.find(call); at != std::string::npos; at = text.find(call, at + 1)) {
                size_t p = at + strlen(call);
                const bool list = p < text.size() && text[p] == '[';
                if (list) p++;
                if (p >= text.size() || (text[p] != '\'' && text[p] != '"')) continue;
                const size_t end = text.find(text[p], p + 1);
                if (end == std::string::npos) continue;
                const std::string arg = text.substr(p + 1, end - p - 1);
                if (list || !strcmp(call, "shutil.which(")) {
                    if (arg.find('/') == std::string::npos) u.programs.push_back({arg, line, true});
                } else {
                    scanShell(arg, COMMAND, line, &u.programs);
                }
            }
        }
    }
    return withoutRepeats(u);
}

// The programs a CMake file of the tests runs: the first word of a
// "set(<variable> ...)" or after COMMAND, where a program of that name is
// installed.
Uses scanCmake(const std::string& src) {
    Uses u;
    std::istringstream lines(src);
    std::string text;
    for (int line = 1; std::getline(lines, text); line++) {
        for (const char* head : {"set(", "COMMAND "}) {
            size_t at = text.find(head);
            if (at == std::string::npos) continue;
            size_t p = at + strlen(head);
            if (!strcmp(head, "set(")) {
                while (p < text.size() && (isalnum((unsigned char)text[p]) || text[p] == '_')) p++;
            }
            p = skipSpaces(text, p);
            size_t e = p;
            while (e < text.size() && programChar(text[e])) e++;
            if (e > p && isalpha((unsigned char)text[p])) u.programs.push_back({text.substr(p, e - p), line, false});
        }
    }
    return u;
}

Uses scanFile(const fs::path& path, const std::set<std::string>& runners) {
    const std::string ext = path.extension().string(), text = fileText(path.string());
    if (ext == ".cpp" || ext == ".h") return scanCpp(text, runners);
    if (ext == ".py") return scanPython(text);
    if (path.filename() == "CMakeLists.txt" || ext == ".cmake") return scanCmake(text);
    return {};
}

bool installedProgram(const std::string& name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    path += ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
    std::istringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        struct stat st;
        const std::string file = folder + "/" + name;
        if (!folder.empty() && stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(file.c_str(), X_OK) == 0) return true;
    }
    return false;
}

// A word the scan takes for a command's program that is none, where it
// stands; the check fails once the file no longer has the word there.
struct NotAProgram {
    const char* file;
    const char* word;
};
const NotAProgram kNotPrograms[] = {
    {"tests/pc/shim/codec_tools.h", "import"},              // python code the helper writes for "python3 -c"
    {"tests/pc/shim/content/vaskrel_ext_test.cpp", "script"},  // the first argument of the test's python model
    {"tests/pc/shim/disc/disc_picker_test.cpp", "touch"},    // a title the picker must pass on, never run
    {"tests/pc/shim/bake/model_bake_registry_test.cpp", "file"},  // a refusal that names a model's file
    {"tests/pc/shim/saves/save_file_test.cpp", "link"},          // the kinds of file a case leaves, "|" between
};

struct Check {
    std::function<bool(const std::string&)> installed;  // a program of that name is installed
    std::set<std::string> standardModules, testModules;
    std::vector<NotAProgram> notPrograms;
};

// The faults of the sources (by their paths from the checkout's root) and
// of the list against each other, one line each.
std::vector<std::string> toolFaults(const std::map<std::string, Uses>& sources, const std::string& listText,
                                    const Check& check) {
    std::vector<std::string> faults;
    const std::vector<ListedTool> list = readList(listText, &faults);
    std::map<std::string, const ListedTool*> listed;
    for (const ListedTool& t : list) listed[t.name] = &t;
    std::set<std::string> needed, excuses;
    for (const auto& [file, uses] : sources) {
        for (const Use& use : uses.programs) {
            bool excused = false;
            for (const NotAProgram& n : check.notPrograms)
                if (file == n.file && use.name == n.word) excuses.insert(file + " " + use.name), excused = true;
            if (excused) continue;
            // A listed name counts wherever it stands, installed or not; a
            // word the list lacks, only where a program has that name.
            if (listed.count(use.name)) {
                needed.insert(use.name);
                continue;
            }
            if (use.sure || check.installed(use.name))
                faults.push_back(file + ":" + std::to_string(use.line) + " starts " + use.name + ", which " + kList +
                                 " does not list: add \"" + use.name + " <the Debian package that gives it>\" there");
        }
        for (const Use& use : uses.modules) {
            if (check.standardModules.count(use.name) || check.testModules.count(use.name)) continue;
            needed.insert(kModulePrefix + use.name);
            if (!listed.count(kModulePrefix + use.name))
                faults.push_back(file + ":" + std::to_string(use.line) + " imports the python module " + use.name +
                                 ", which " + kList + " does not list: add \"" + kModulePrefix + use.name +
                                 " <the Debian package that gives it>\" there");
        }
    }
    for (const ListedTool& t : list) {
        const std::string at = std::string(kList) + ":" + std::to_string(t.line) + ": ";
        if (!t.forProgram.empty() && !listed.count(t.forProgram))
            faults.push_back(at + t.name + " is for " + t.forProgram + ", which is not listed");
        else if (t.forProgram.empty() && !needed.count(t.name))
            faults.push_back(at + "no test starts " + t.name + ": remove the line");
    }
    for (const NotAProgram& n : check.notPrograms)
        if (!excuses.count(std::string(n.file) + " " + n.word))
            faults.push_back(std::string(n.file) + " no longer has the word " + n.word +
                             " where a command's program would stand: remove it from kNotPrograms");
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

std::set<std::string> standardModules() {
    std::set<std::string> names;
    FILE* p = popen("/usr/bin/python3 -c 'import sys; print(*sorted(sys.stdlib_module_names))'", "r");
    if (!p) return names;
    std::string text;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) text.append(buf, n);
    pclose(p);
    std::istringstream words(text);
    for (std::string w; words >> w;) names.insert(w);
    return names;
}

// The checkout's tests, held against the list. This file is left out: its
// own examples of what the scan finds are no programs a test starts.
TEST(TestTools, EveryProgramAndModuleTheTestsNeedIsListedAndNothingElse) {
    const fs::path root = QZK_SOURCE_DIR;
    Check check;
    check.installed = installedProgram;
    check.standardModules = standardModules();
    ASSERT_GT(check.standardModules.size(), 100u) << "/usr/bin/python3 named no standard library";
    check.notPrograms.assign(std::begin(kNotPrograms), std::end(kNotPrograms));
    std::vector<fs::path> files;
    std::set<std::string> runners;
    for (const auto& e : fs::recursive_directory_iterator(root / "tests")) {
        if (!e.is_regular_file() || e.path() == root / "tests/dev/tools_test.cpp") continue;
        files.push_back(e.path());
        if (e.path().extension() == ".py") check.testModules.insert(e.path().stem().string());
        if (e.path().extension() == ".cpp" || e.path().extension() == ".h") scanRunners(fileText(e.path()), &runners);
    }
    ASSERT_EQ(1u, runners.count("discRun")) << "the scan no longer finds the fixtures' runner of programs";
    std::map<std::string, Uses> sources;
    for (const fs::path& f : files) sources[fs::relative(f, root).string()] = scanFile(f, runners);
    ASSERT_GT(sources.size(), 400u);
    const std::vector<std::string> faults = toolFaults(sources, fileText((root / kList).string()), check);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// The test command names the list's packages itself, so that what it
// installs can be read in it: the two name the same packages.
TEST(TestTools, TheTestCommandNamesEveryPackageOfTheList) {
    const fs::path root = QZK_SOURCE_DIR;
    const std::string dev = fileText((root / "dev").string());
    const size_t from = dev.find("\ntool_pkgs=(");
    ASSERT_NE(std::string::npos, from) << "dev no longer names the list's packages in tool_pkgs=(...)";
    const size_t open = dev.find('(', from), close = dev.find(')', from);
    std::set<std::string> named;
    std::istringstream words(dev.substr(open + 1, close - open - 1));
    for (std::string w; words >> w;) named.insert(w);
    std::vector<std::string> faults;
    std::set<std::string> listed;
    for (const ListedTool& t : readList(fileText((root / kList).string()), &faults)) listed.insert(t.package);
    EXPECT_TRUE(faults.empty()) << joined(faults);
    EXPECT_EQ(listed, named);
}

// What the scan takes for a program a source starts, and what not: each
// way a test starts one, and texts that only look like it.
TEST(TestTools, TheScanFindsEachWayATestStartsAProgram) {
    const struct {
        const char* what;
        const char* src;
        const char* found;  // the programs found, "!" after a sure one
    } cases[] = {
        {"a command line", R"(run("flac -d " + path);)", "flac"},
        {"a program and its script", R"(std::string cmd = "python3 " + script;)", "python3"},
        {"a word then a number", R"(SCOPED_TRACE("file " + std::to_string(n));)", ""},
        {"a message's words", R"(EXPECT_EQ(s, "file 3 is damaged: cut");)", ""},
        {"a one-word table key", R"(t = {"flac", 1};)", ""},
        {"a pipe", R"(run(find + "'*.wav' | sort | uniq -c");)", "sort uniq"},
        {"after && and in $()", R"(run("a=$(jq -r x) && lame -b");)", "jq lame"},
        {"wrappers", R"(run("env A=1 B=\"x y\" timeout -s KILL 30 xargs -0 -n1 soxi -t");)", "env timeout xargs soxi"},
        {"sh -c", R"(run("unshare -rm sh -c 'mount --bind x && exec env \"$@\"' ");)", "unshare sh mount env"},
        {"a builtin", R"(run("cd '" + d + "' && echo yes");)", ""},
        {"a path", R"(run("/usr/bin/python3 -c x"); f("#!/bin/sh\n");)", "python3! sh!"},
        {"a script of our own", R"(run("./dev test");)", ""},
        {"an argument list", R"(discRun({"bchunk", img.bin});)", "bchunk!"},
        {"a runner's first argument", R"(load({"file", "-x"}); push_back({"sort", "-u"});)", ""},
        {"a text of lines", R"(cue("REM x\n  file \"my game.bin\" BINARY\n");)", ""},
        {"a sentence after a semicolon", R"(EXPECT_EQ(s, "it plays them; see \"fill\"");)", ""},
        {"a script", R"(put("#!/bin/sh\n" "cat x | jq -r\n" "gm convert a b\n");)", "sh! jq cat gm"},
        {"an installed check", R"(if (!haveTool("zopfli")) return; run("command -v gm");)", "gm! zopfli!"},
    };
    for (const auto& c : cases) {
        std::string found;
        for (const Use& u : scanCpp(c.src, {"discRun"}).programs) found += (found.empty() ? "" : " ") + u.name + (u.sure ? "!" : "");
        EXPECT_EQ(c.found, found) << c.what << ": " << c.src;
    }
    const struct {
        const char* src;
        const char* found;
    } python[] = {
        {"subprocess.run(['cjpeg', '-quality', '75'])\n", "cjpeg!"},
        {"subprocess.check_call([\"convert\", x])\n", "convert!"},
        {"os.system('flac -d x | sort')\n", "flac sort"},
        {"rgb = subprocess.run(['/usr/bin/convert', 'tim:'])\n", "convert!"},
        {"# subprocess.run(['lame'])\n", ""},
        {"print('file -x')\n", ""},
    };
    for (const auto& c : python) {
        std::string found;
        for (const Use& u : scanPython(c.src).programs)
            found += (found.empty() ? "" : " ") + u.name + (u.sure ? "!" : "");
        EXPECT_EQ(c.found, found) << c.src;
    }
}

TEST(TestTools, TheScanFindsTheModulesPythonCodeImports) {
    const struct {
        const char* src;
        bool cpp;
        const char* found;
    } cases[] = {
        {"import sys, mido as m\nfrom PIL import Image\nfrom .local import x\n", false, "sys mido PIL"},
        {"  import os.path\n# import numpy\n", false, "os"},
        {"print('import numpy')\n", false, ""},
        {R"(run(py + " -c \"import json,sys\nfrom scipy import io\n\"");)", true, "json sys scipy"},
        {R"(if (pythonWith("PIL json").empty()) return;)", true, "PIL json"},
        {R"(EXPECT_EQ(s, "the import drops a row");)", true, ""},
    };
    for (const auto& c : cases) {
        std::string found;
        for (const Use& u : (c.cpp ? scanCpp(c.src, {}) : scanPython(c.src)).modules)
            found += (found.empty() ? "" : " ") + u.name;
        EXPECT_EQ(c.found, found) << c.src;
    }
}

// The judgement: a program or module not listed, a line no test needs, a
// helper for a program not listed, a malformed line and a word excused
// where the file no longer has it are each named.
TEST(TestTools, EachFaultOfTheListIsNamed) {
    Check check;
    check.installed = [](const std::string& n) { return n == "sort" || n == "file" || n == "jq"; };
    check.standardModules = {"sys", "json"};
    check.testModules = {"make_models"};
    check.notPrograms = {{"t/b.cpp", "jq"}, {"t/c.cpp", "jq"}};
    std::map<std::string, Uses> sources;
    sources["t/a.cpp"] = scanCpp(R"(run("flac -d x | sort -u"); run("lame -b x"); run("file -b x");)", {});
    sources["t/b.cpp"] = scanCpp(R"(run("jq -r x"); if (haveTool("gm")) {})", {});
    sources["t/c.py"] = scanPython("import sys, make_models, numpy\nfrom PIL import Image\n");
    const std::string list =
        "# the list\n"
        "sort coreutils\n"
        "file file\n"
        "gm graphicsmagick\n"
        "python3:PIL python3-pil\n"
        "xorriso xorriso\n"
        "xauth xauth for xvfb-run\n"
        "sox\n"
        "file file\n"
        "flac flac\n";
    const std::vector<std::string> want = {
        "tests/tools.txt:8: not \"<program> <package>\" nor \"<program> <package> for <program>\": sox",
        "tests/tools.txt:9: file is listed twice",
        "t/c.py:1 imports the python module numpy, which tests/tools.txt does not list: add \"python3:numpy <the "
        "Debian package that gives it>\" there",
        "tests/tools.txt:6: no test starts xorriso: remove the line",
        "tests/tools.txt:7: xauth is for xvfb-run, which is not listed",
        "t/c.cpp no longer has the word jq where a command's program would stand: remove it from kNotPrograms",
    };
    // flac and lame are not installed here: the listed flac is still
    // needed, and the word lame is taken for no program.
    EXPECT_EQ(joined(want), joined(toolFaults(sources, list, check)));
    check.installed = [](const std::string&) { return true; };
    const std::vector<std::string> all = toolFaults(sources, list, check);
    EXPECT_NE(std::string::npos, joined(all).find("t/a.cpp:1 starts lame, which tests/tools.txt does not list: add "
                                                  "\"lame <the Debian package that gives it>\" there"))
        << joined(all);
}

}  // namespace
