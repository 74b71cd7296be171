// The scripted keyboard: a queue of BIOS key words, each available from a
// time on the scripted clock, typed on the shared US keyboard (no host
// overrides: a script sends what a PC keyboard would).
//
// A poll for a waiting key is a wait of 1 ms; a blocking read moves the
// clock to the next key's time. A read with nothing left in the script
// stops the run instead of hanging.
#include <utility>

#include "platform/common/keyboard.h"
#include "platform/common/readahead.h"
#include "platform/scripted/machine.h"

namespace scripted {

namespace {

// Polls in a row without a key read before a run counts as runaway.
constexpr uint64_t pollLimit = 20'000'000;

}  // namespace

uint16_t wordForKeyCode(uint16_t keyCode)
{
    if (keyCode >= 256) return static_cast<uint16_t>((keyCode - 256) << 8);
    if (keyCode >= 128) return keyCode;
    return usKeyWords[keyCode];
}

void pushKey(uint16_t biosWord, uint64_t atMillisecond)
{
    machine().keys.push_back(ScriptedKey{biosWord, atMillisecond});
}

void pushKeys(const std::vector<uint16_t>& biosWords)
{
    for (uint16_t word : biosWords) pushKey(word);
}

std::size_t keysLeft() { return machine().keys.size(); }

void watchKeys(std::function<void(uint16_t word)> watcher) { machine().keyWatcher = std::move(watcher); }

}  // namespace scripted

bool biosKeyWaiting()
{
    scripted::Machine& m = scripted::machine();
    if (!m.keys.empty() && m.keys.front().atMs != scripted::atNextRead && m.keys.front().atMs <= m.nowMs) return true;
    if (++m.pollsSinceKey > scripted::pollLimit) {
        throw scripted::RunStopped{false, "the program polled for a key 20000000 times in a row"};
    }
    scripted::advanceClock(1);
    return false;
}

uint16_t biosReadKey()
{
    readAheadDrop();
    scripted::Machine& m = scripted::machine();
    if (m.keys.empty()) throw scripted::RunStopped{true, "key script ran dry"};
    const scripted::ScriptedKey key = m.keys.front();
    if (key.atMs != scripted::atNextRead && key.atMs > m.nowMs) scripted::advanceClock(key.atMs - m.nowMs);
    m.keys.pop_front();
    m.pollsSinceKey = 0;
    if (m.keyWatcher) m.keyWatcher(key.word);
    return key.word;
}
