// Recording on its own: starting and stopping keep each process's record, which the rows and the
// count of recording processes follow, and a running recording keeps the format it began with.

#include "support/PartTest.h"

#include "control/AppListModel.h"
#include "control/RecordingControl.h"

#include <QObject>

#include <algorithm>

namespace tessaphone::control {
namespace {

using testing::makeApp;

class RecordingControlTest : public testing::PartTest {
protected:
    // Apps 1 and 2 are listed and tapped, and every recordingCountChanged signal adds one to
    // countSignals.
    RecordingControlTest() {
        listAndMarkTapped({makeApp(1, "Alpha"), makeApp(2, "Beta")}, {1, 2});
        QObject::connect(&records, &AppRecords::recordingCountChanged, &records, [this] { ++countSignals; });
    }

    // Reads a role from the list model row for the pid, so each check sees what a view would show.
    QVariant role(platform::ProcessID pid, int role) {
        auto* model = records.applications();
        return model->data(model->index(model->rowOf(pid)), role);
    }
    // Counts the fake engine's recorded calls that match the exact string.
    long callsOf(const std::string& call) { return std::count(engine.calls().begin(), engine.calls().end(), call); }

    RecordingControl recording{records, engine, executor};
    int countSignals = 0;
};

TEST_F(RecordingControlTest, StartAndStopKeepTheRecordWhichTheRowsAndTheCountFollow) {
    // Queues the fake engine's results for the starts that follow.
    engine.startFiles = {std::filesystem::path("/recordings/Alpha.m4a"), std::nullopt};
    recording.setFormat(engine::RecordingFormat::m4a);
    EXPECT_EQ(recording.start(1), std::optional<std::filesystem::path>("/recordings/Alpha.m4a"));
    // The format changes between the two starts; record 1 keeps m4a, so a running recording is not
    // affected.
    recording.setFormat(engine::RecordingFormat::wav);
    recording.start(2);

    EXPECT_EQ(records.pidsWhere(&AppMixerRecord::recording), (AppRecords::PIDSet{1, 2}));
    // One count signal for each start that began recording.
    EXPECT_EQ(countSignals, 2);
    EXPECT_EQ(records.record(1)->recordingFormat, engine::RecordingFormat::m4a) << "the format it began with";
    EXPECT_EQ(role(1, AppListModel::recordingFormatRole).toString(), "m4a");
    EXPECT_EQ(role(2, AppListModel::recordingFormatRole).toString(), "wav");
    EXPECT_TRUE(role(2, AppListModel::isRecordingRole).toBool());

    recording.stopIfRecording(2);
    recording.stopIfRecording(2);  // no longer recording: the engine is not asked again
    EXPECT_EQ(callsOf("stopRecording 2"), 1);
    EXPECT_EQ(records.pidsWhere(&AppMixerRecord::recording), (AppRecords::PIDSet{1}));
    // Only the stop that actually happened signals. Once recording has stopped, the format role
    // reads as null.
    EXPECT_EQ(countSignals, 3);
    EXPECT_FALSE(role(2, AppListModel::isRecordingRole).toBool());
    EXPECT_TRUE(role(2, AppListModel::recordingFormatRole).isNull());
}

TEST_F(RecordingControlTest, AStartThatOpensNoFileLeavesTheRecordAloneAndSaysWhy) {
    // With no queued file, start returns nullopt, leaves the record and the count alone, and sets
    // a notice saying why.
    engine.startFiles = {};
    EXPECT_FALSE(recording.start(1));
    EXPECT_FALSE(records.record(1)->recording);
    EXPECT_EQ(countSignals, 0);
    ASSERT_TRUE(recording.startNotice());

    engine.startFiles = {std::nullopt, std::filesystem::path("/recordings/Alpha.wav")};
    EXPECT_EQ(recording.start(1), std::optional<std::filesystem::path>("/recordings/Alpha.wav"));
    EXPECT_TRUE(records.record(1)->recording);
    EXPECT_FALSE(recording.startNotice()) << "cleared by the next start that opens a file";
}

TEST_F(RecordingControlTest, ADismissedNoticeStaysAwayUntilTheNextStartWithoutAFile) {
    // Counts startNoticeChanged: one for the failed start and one for the first dismissal. The
    // second dismissal has nothing to clear, so it adds none, giving 2.
    int changes = 0;
    QObject::connect(&recording, &RecordingControl::startNoticeChanged, [&] { ++changes; });
    engine.startFiles = {};
    EXPECT_FALSE(recording.start(1));
    ASSERT_TRUE(recording.startNotice());
    recording.clearStartNotice();
    EXPECT_FALSE(recording.startNotice());
    recording.clearStartNotice();
    EXPECT_EQ(changes, 2) << "a second dismissal publishes nothing";

    EXPECT_FALSE(recording.start(2));
    EXPECT_TRUE(recording.startNotice()) << "the next failure says so again";
}

}  // namespace
}  // namespace tessaphone::control
