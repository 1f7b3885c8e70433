/*
 * Opens a file chooser by running one of several desktop dialog programs and reading the chosen
 * path from its standard output. tinyfd_openFileDialog finds a program on PATH with
 * tinyfdDialogTool, has dialogArgs build the command line that program understands, and blocks in
 * runTool until it ends. No program, a failed run, an empty answer and one too long for the buffer
 * all give null.
 */
#include "pc/tinyfd.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

enum { MAX_PATH_FOLDER = 900, TOOL_PATH = 1024, RESULT_ROOM = 4096 };

// In order of preference: a zenity anywhere on PATH is taken before a kdialog in an earlier
// folder.
const char* const TOOLS[] = {"zenity", "kdialog", "matedialog", "qarma", "yad"};

bool isExecutableFile(const char* path) {
    struct stat st;
    // A folder can pass the execute test as well, so the regular file test is needed.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

const char* baseName(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

std::vector<std::string> dialogArgs(const char* tool, const char* title, const char* defaultPath, int numPatterns,
                                    const char* const* patterns, const char* filterDescription, int allowMultiple) {
    std::string globs;
    for (int i = 0; i < numPatterns; i++) {
        if (!patterns[i]) continue;
        if (!globs.empty()) globs += ' ';
        globs += patterns[i];
    }
    std::string desc = filterDescription ? filterDescription : "";
    std::vector<std::string> args = {tool};
    if (strcmp(baseName(tool), "kdialog") == 0) {
        if (title) args.insert(args.end(), {"--title", title});
        args.push_back("--getopenfilename");
        // kdialog takes the start folder and the filter by position, so "." fills the first place
        // when there is no default path.
        args.push_back(defaultPath && defaultPath[0] ? defaultPath : ".");
        // The two families order the filter differently: kdialog gets "*.a *.b|Name", the others
        // "Name | *.a *.b".
        if (!globs.empty()) args.push_back(desc.empty() ? globs : globs + "|" + desc);
        if (allowMultiple) args.insert(args.end(), {"--multiple", "--separate-output"});
        return args;
    }
    args.push_back(strcmp(baseName(tool), "yad") == 0 ? "--file" : "--file-selection");
    if (title) args.push_back(std::string("--title=") + title);
    if (defaultPath && defaultPath[0]) args.push_back(std::string("--filename=") + defaultPath);
    if (!globs.empty()) args.push_back("--file-filter=" + (desc.empty() ? globs : desc + " | " + globs));
    if (allowMultiple) args.push_back("--multiple");
    return args;
}

// Runs the tool and collects what it writes on standard output.
bool runTool(const std::vector<std::string>& args, std::string* output) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in this order in the child, so the write end is copied to standard output
    // before both pipe descriptors are closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> argv;
    // argv borrows the strings' memory, so args must stay unchanged until the spawn is done.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held its write end open, the read loop below would never see the end of the
    // output.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return false;
    }
    char buf[1024];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Past the limit the output is still read but dropped, so the tool cannot block on a full
        // pipe.
        if (output->size() < RESULT_ROOM) output->append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    // A nonzero exit, as zenity gives on cancel, counts as no choice.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int tinyfdDialogTool(char* out, size_t room) {
    const char* path = getenv("PATH");
    if (!path) return 0;
    for (const char* tool : TOOLS) {
        for (const char* p = path; *p;) {
            const char* end = strchr(p, ':');
            size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
            // Empty PATH entries are skipped, not taken as the current folder.
            if (len > 0 && len < MAX_PATH_FOLDER) {
                char full[TOOL_PATH];
                int n = snprintf(full, sizeof full, "%.*s/%s", static_cast<int>(len), p, tool);
                if (n > 0 && static_cast<size_t>(n) < sizeof full && isExecutableFile(full)) {
                    // The path needs room for its terminator too; when it does not fit, the search
                    // stops instead of trying another tool.
                    if (static_cast<size_t>(n) >= room) return 0;
                    memcpy(out, full, static_cast<size_t>(n) + 1);
                    return 1;
                }
            }
            p += len;
            if (*p == ':') p++;
        }
    }
    return 0;
}

const char* tinyfd_openFileDialog(const char* title, const char* defaultPath, int numPatterns,
                                  const char* const* patterns, const char* filterDescription, int allowMultiple) {
    // The caller gets this buffer and must not free it; the next successful call overwrites it.
    static char result[RESULT_ROOM];
    char tool[TOOL_PATH];
    if (!tinyfdDialogTool(tool, sizeof tool)) return nullptr;
    std::string out;
    if (!runTool(dialogArgs(tool, title, defaultPath, numPatterns, patterns, filterDescription, allowMultiple), &out))
        return nullptr;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (out.empty() || out.size() >= sizeof result) return nullptr;
    memcpy(result, out.c_str(), out.size() + 1);
    return result;
}
