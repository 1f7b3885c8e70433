// Helpers for the model baker tests: a bake context freed with the scope, a
// body run inside its failure exit, and glTF documents written to a folder.
#pragma once

#include <string>

#include "pc/shim/codec_tools.h"
#include "pc/model_bake_internal.h"

namespace bake_test {

struct Bake {
    bake::Bk b;
    Bake() { bake::bkInit(&b); }
    ~Bake() { bake::afreeAll(&b); }
    Bake(const Bake&) = delete;
    Bake& operator=(const Bake&) = delete;
    // 0 when f ran to its end, -1 when it failed (the message in err()).
    template <class F>
    int run(F f) {
        return bake::bkRun(
            &b, [](bake::Bk* bk, void* ud) { (*static_cast<F*>(ud))(bk); }, &f);
    }
    std::string err() const { return b.err; }
};

// A fault of the glTF ("@: ..." in a table of cases) names the file by the
// path the bake was given.
inline std::string atFile(const std::string& want, const std::string& path) {
    return want.rfind("@: ", 0) == 0 ? path + want.substr(1) : want;
}

// The failure message of f in a fresh bake, or "ok".
template <class F>
std::string failureOf(F f) {
    Bake k;
    return k.run(f) == 0 ? std::string("ok") : k.err();
}

}  // namespace bake_test
