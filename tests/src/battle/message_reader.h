// Reading the battle message boxes of a task tree for the battle tests: each
// page a box holds up for confirm, written as its lines' texts with their
// insertion slots, e.g. "127:22[78:4] / 127:11[30]"; and the pad word that
// confirms every page as soon as it waits.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "battle/battle_mode/menu.h"
#include "battle/battle_mode/message.h"
#include "engine/text_window.h"

namespace qzktest {

inline std::string messageText(const TextBuffer& t) {
    if (!t.data || t.len <= 0) return "";
    std::string s((const char*)t.data, (size_t)t.len);
    for (char& c : s)
        if (c >= 4 && c <= 13) c = (char)('0' + c - 4);  // number digits
    return s;
}

// A line's main text and, in brackets, each filled insertion slot.
inline std::string messageLine(const Task* task) {
    const TextWindow* w = (const TextWindow*)task;
    if (!w) return "";
    std::string s = messageText(w->text[0]);
    for (int k = 1; k < TEXT_WINDOW_TEXTS; k++)
        if (w->text[k].data && w->text[k].len > 0) s += "[" + messageText(w->text[k]) + "]";
    return s;
}

inline std::string messagePage(const BattleMessageBox* box) {
    std::string s = messageLine(box->task.children[0]);
    if (box->count == 2) s += " / " + messageLine(box->task.children[1]);
    return s;
}

inline void findMessageBoxes(Task* t, std::vector<BattleMessageBox*>* out) {
    if (!t) return;
    if (t->update == FIGHTSTG_updateMessage) out->push_back((BattleMessageBox*)t);
    for (int i = 0; t->children && i < t->childCount; i++) findMessageBoxes(t->children[i], out);
}

// A pressed word with confirm on pad 0: every box closes its page the frame
// after it starts waiting.
inline uint16_t confirmAlways(int32_t pad) { return pad == 0 ? MENU_PAD_CONFIRM : 0; }

class MessageReader {
  public:
    // Notes the page of every box of the tree that has just come to wait for
    // confirm; call after each frame.
    void watch(Task* root) {
        std::vector<BattleMessageBox*> boxes;
        findMessageBoxes(root, &boxes);
        std::map<const void*, int> now;
        for (BattleMessageBox* b : boxes) {
            const int sub = b->task.substate;
            auto was = last.find(b);
            if (sub == MESSAGE_WAIT_CONFIRM && (was == last.end() || was->second != sub)) pages.push_back(messagePage(b));
            now[b] = sub;
        }
        last = now;
    }
    bool shown(const std::string& page) const {
        for (const std::string& p : pages)
            if (p == page) return true;
        return false;
    }
    std::string all() const {
        std::string s;
        for (const std::string& p : pages) s += "{" + p + "} ";
        return s;
    }
    std::vector<std::string> pages;

  private:
    std::map<const void*, int> last;
};

}  // namespace qzktest
