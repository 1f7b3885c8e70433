// A screen's timeline as "frame N: event" lines: the state and substate
// changes of watched tasks, sounds, language changes and mode requests,
// compared with a golden file written from the tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/game_state.h"
#include "engine/pad.h"
#include "engine/task.h"
#include "fixtures/menus/front_scene.h"
#include "qzk_test_paths.h"

namespace qzktest {

class Timeline {
  public:
    explicit Timeline(FrontScene* scene) : scene(scene) {}
    void watch(const std::string& name, std::function<Task*()> find) { watched.push_back({name, find, -1, -1, false}); }
    // Notes what changed in the frame just run.
    void look() {
        int32_t f = scene->frames;
        for (Watch& w : watched) {
            Task* t = w.find();
            if (!t) {
                if (w.seen) note(f, w.name + " gone");
                w.seen = false;
                w.state = w.substate = -1;
                continue;
            }
            if (!w.seen || t->state != w.state || t->substate != w.substate)
                note(f, w.name + " " + std::to_string(t->state) + "/" + std::to_string(t->substate));
            w.seen = true;
            w.state = t->state;
            w.substate = t->substate;
        }
        for (; soundsSeen < scene->sounds.size(); soundsSeen++) {
            char code[32];
            snprintf(code, sizeof code, "sound 0x%X", (unsigned)scene->sounds[soundsSeen].second);
            note(scene->sounds[soundsSeen].first, code);
        }
        if (LANGUAGE != language) note(f, "language " + std::to_string(language = LANGUAGE));
        if (GAME.funcs.isModeChangePending() && GAME.nextMode != requested) {
            char mode[32];
            snprintf(mode, sizeof mode, "request 0x%X", (unsigned)(requested = GAME.nextMode));
            note(f, mode);
        }
    }
    void frame(uint16_t pressed = 0, uint16_t repeated = 0) {
        scene->frame(pressed, repeated);
        look();
    }
    // First frame of the line that contains `text`, or -1.
    int32_t at(const std::string& text, int32_t from = 0) const {
        for (const auto& l : lines)
            if (l.first >= from && l.second.find(text) != std::string::npos) return l.first;
        return -1;
    }
    std::string text() const {
        std::string out;
        for (const auto& l : lines) out += "frame " + std::to_string(l.first) + ": " + l.second + "\n";
        return out;
    }
    // The golden file's text; QZK_WRITE_TIMELINES=1 writes it instead.
    static std::string golden(const std::string& name, const std::string& now) {
        std::string path = std::string(QZK_SOURCE_DIR) + "/tests/src/menus/front_end/timelines/" + name + ".txt";
        if (const char* w = getenv("QZK_WRITE_TIMELINES"); w && w[0] == '1') std::ofstream(path) << now;
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    int32_t language = -1;
    int32_t requested = -1;

  private:
    struct Watch {
        std::string name;
        std::function<Task*()> find;
        int32_t state, substate;
        bool seen;
    };
    void note(int32_t frame, const std::string& what) {
        // Sounds are stamped with the frame that played them: keep order.
        auto it = lines.end();
        while (it != lines.begin() && std::prev(it)->first > frame) --it;
        lines.insert(it, {frame, what});
    }
    FrontScene* scene;
    std::vector<Watch> watched;
    std::vector<std::pair<int32_t, std::string>> lines;
    size_t soundsSeen = 0;
};

}  // namespace qzktest
