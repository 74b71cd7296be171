// The settings record as built, and taking the settings at start-up.
// (The record's place in the program file, and a patched copy starting
// with the patched values, are checked end to end on the built program.)
#include "config/settings.h"
#include "tests/support.h"

namespace {

class SettingsTest : public ScriptedTest {
protected:
    void prepare() override
    {
        state = ProgramState{};
        configBlock = ConfigBlock{};
    }
};

TEST_F(SettingsTest, StartUpTakesTheDeliveredValues)
{
    state.noConfirm = true;
    state.hexNumbers = true;
    loadStartupSettings();
    EXPECT_EQ(configBlock.marker, "Data goes here:");
    EXPECT_EQ(configBlock.colors, deliveredColors);
    EXPECT_FALSE(state.noConfirm);
    EXPECT_FALSE(state.hexNumbers);
}

// The stretch at record offset 320: length byte, marker, and the setting
// bytes at their fixed offsets; nothing of it lies outside 320 to 422.
TEST_F(SettingsTest, RecordHoldsTheStretchAtItsFixedOffsets)
{
    EXPECT_EQ(settingsRecord[320], 15);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&settingsRecord[321]), 15), "Data goes here:");
    EXPECT_EQ(settingsRecord[362], 0);
    EXPECT_EQ(settingsRecord[367], 0);
    for (int i = 0; i < colorCount; ++i) {
        EXPECT_EQ(settingsRecord[static_cast<std::size_t>(372 + 5 * i)], deliveredColors[static_cast<std::size_t>(i)])
            << "colour " << i;
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(settingsRecord.data()) % 4096, 0u);
}

// A switch is on only for the byte 1; colours are taken as they stand.
TEST_F(SettingsTest, RecordBytesBecomeSettings)
{
    struct Case {
        uint8_t switchByte;
        bool on;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{0xFF, false}}) {
        SettingsRecord record = settingsRecord;
        record[noConfirmOffset] = c.switchByte;
        record[hexNumbersOffset] = c.switchByte;
        const StoredSettings stored = settingsFromRecord(record.data());
        EXPECT_EQ(stored.noConfirm, c.on) << int(c.switchByte);
        EXPECT_EQ(stored.hexNumbers, c.on) << int(c.switchByte);
    }
    SettingsRecord record{};
    for (int i = 0; i < colorCount; ++i) {
        record[static_cast<std::size_t>(firstColorOffset + colorStride * i)] = static_cast<uint8_t>(0x80 + i);
    }
    const StoredSettings stored = settingsFromRecord(record.data());
    for (int i = 0; i < colorCount; ++i) {
        EXPECT_EQ(stored.colors[static_cast<std::size_t>(i)], 0x80 + i);
    }
}

}  // namespace
