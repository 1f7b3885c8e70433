// The battle trace and forcing: QZK_BATTLE_EVENT_LOG traces the battle's
// event queue on standard error; the other QZK_BATTLE_* settings force the
// next default battle and script the player's commands.
#pragma once

enum { BATTLE_SCRIPT_MAX = 16 };

// One scripted turn: a form change ("d", with the wanted form's name id, -1
// any) or an attack.
struct BattleScriptCommand {
    bool form;
    int nameId;
};

// Called every frame: installs the trace on the first call, then plays the
// script.
void battleTraceFrame();
// 1 when QZK_BATTLE_SCRIPT names commands: the script chooses each turn's
// command, and the key script's battle pilot answers the rest of the battle
// (its messages, the switch after a knock-out, the report) so that a
// scripted battle does not wait at its first message.
int battleTraceScripted();
// A set, non-empty variable read with base prefixes (0x hexadecimal, a
// leading 0 octal), saturated to the int range; else `def`.
int battleTraceEnvInt(const char* name, int def);
// Up to BATTLE_SCRIPT_MAX comma-separated commands into out; their count.
int battleTraceParseScript(const char* text, BattleScriptCommand* out);
// Puts the wrapped operations back and forgets the settings (tests).
void battleTraceReset();
