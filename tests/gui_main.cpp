// Test entry point of the GUI tests: the tool's application object on the
// offscreen platform, test mode for standard paths so no test touches the
// user's files, and message boxes recorded.
#include "platform/forms.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    TQtApplication App(argc, argv);
    MessageBoxHooks::SetRecording(true); // the tests read what their boxes said
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
