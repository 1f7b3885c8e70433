// Every test program runs with a home and user folders of its own, so a test
// that names no user folder writes into its process's temporary folder and
// never into the developer's own saves, settings, cache or emulator cards.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "fixtures/disc_builder.h"

namespace {

struct OwnHome {
    OwnHome() {
        // The glTF validator's node modules stay where the test command put
        // them, in the developer's own cache.
        if (!getenv("NODE_PATH")) {
            const char* cache = getenv("XDG_CACHE_HOME");
            const char* own = getenv("HOME");
            const std::string modules =
                (cache && *cache ? std::string(cache) : std::string(own ? own : "") + "/.cache") + "/qzk-node/node_modules";
            setenv("NODE_PATH", modules.c_str(), 1);
        }
        const std::string home = discScratch("home");
        mkdir(home.c_str(), 0700);
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    }
} ownHome;

}  // namespace
