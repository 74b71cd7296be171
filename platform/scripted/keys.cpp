// The scripted keyboard: a queue of BIOS key words, each available from a
// time on the scripted clock, and the US keyboard's scan codes for the
// program's key codes.
//
// A poll for a waiting key is a wait of 1 ms; a blocking read moves the
// clock to the next key's time. A read with nothing left in the script
// stops the run instead of hanging.
#include <array>

#include "platform/common/readahead.h"
#include "platform/scripted/machine.h"

namespace scripted {

namespace {

// Scan codes of the US keyboard for character codes 0 to 127: the key that
// types the character (shifted or not), the letter's key for Ctrl-letters.
constexpr std::array<uint8_t, 128> usScanCodes = {
    0x00, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // 00 Ctrl-Break, Ctrl-A..G
    0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18,  // 08 Backspace, Tab, Ctrl-J..L, Enter, Ctrl-N, O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // 10 Ctrl-P..W
    0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,  // 18 Ctrl-X..Z, Esc, Ctrl-\ ] ^ _
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  // 20 space ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // 28 ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 30 0..7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 38 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // 40 @ A..G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 48 H..O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // 50 P..W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // 58 X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // 60 ` a..g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // 68 h..o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // 70 p..w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,  // 78 x y z { | } ~ Ctrl-Backspace
};

// Polls in a row without a key read before a run counts as runaway.
constexpr uint64_t pollLimit = 20'000'000;

}  // namespace

uint16_t wordForKeyCode(uint16_t keyCode) {
    if (keyCode >= 256) return static_cast<uint16_t>((keyCode - 256) << 8);
    if (keyCode >= 128) return keyCode;
    return static_cast<uint16_t>(usScanCodes[keyCode] << 8 | keyCode);
}

void pushKey(uint16_t biosWord, uint64_t atMillisecond) {
    machine().keys.push_back(ScriptedKey{biosWord, atMillisecond});
}

void pushKeys(const std::vector<uint16_t>& biosWords) {
    for (uint16_t word : biosWords) pushKey(word);
}

void typeText(std::string_view text) {
    for (char c : text) pushKey(wordForKeyCode(static_cast<uint8_t>(c)));
}

std::size_t keysLeft() { return machine().keys.size(); }

}  // namespace scripted

bool biosKeyWaiting() {
    scripted::Machine& m = scripted::machine();
    if (!m.keys.empty() && m.keys.front().atMs != scripted::atNextRead && m.keys.front().atMs <= m.nowMs) return true;
    if (++m.pollsSinceKey > scripted::pollLimit) {
        throw scripted::RunStopped{false, "the program polled for a key 20000000 times in a row"};
    }
    scripted::advanceClock(1);
    return false;
}

uint16_t biosReadKey() {
    readAheadDrop();
    scripted::Machine& m = scripted::machine();
    if (m.keys.empty()) throw scripted::RunStopped{true, "key script ran dry"};
    const scripted::ScriptedKey key = m.keys.front();
    if (key.atMs != scripted::atNextRead && key.atMs > m.nowMs) scripted::advanceClock(key.atMs - m.nowMs);
    m.keys.pop_front();
    m.pollsSinceKey = 0;
    return key.word;
}
