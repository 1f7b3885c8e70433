// The model baker built without optimisation, as a program of its own: bakes
// the model.json of a folder and writes the archive to a file, so a test can
// compare it with the bytes the optimised baker gives for the same source.
#include <cstdio>

#include "pc/model_bake.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s <source folder> <archive out>\n", argv[0]);
        return 2;
    }
    ModelBaked m{};
    char err[320] = "";
    if (modelBake(argv[1], "model.json", nullptr, nullptr, nullptr, &m, err, sizeof err) != 0) {
        fprintf(stderr, "%s\n", err);
        return 1;
    }
    FILE* f = fopen(argv[2], "wb");
    const bool ok = f && fwrite(m.blob, 1, m.len, f) == m.len;
    if (f && fclose(f) != 0) {
        modelBakedFree(&m);
        return 1;
    }
    modelBakedFree(&m);
    return ok ? 0 : 1;
}
