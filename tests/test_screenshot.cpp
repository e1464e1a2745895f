// Renders the main window offscreen to build/screenshots/main.png, with a
// few reservations and the account row filled in, for a look by eye: the
// Japanese captions must render.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "support/main_window_fixture.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QTreeWidget>

using namespace fixture;

namespace {

class Screenshot : public MainWindowTest { };

TEST_F(Screenshot, MainWindow)
{
    TfrmMain& W = Start();
    const std::vector<std::vector<std::string>> Rows = {
        { S("万年筆 ペン先18K 美品"), "2030/01/02", "21:30:00", "12000", "", "http://127.0.0.1:1/item/a1" },
        { S("腕時計 自動巻き 動作確認済み"), "2030/01/03", "22:05:30", "35000", S("準備中"),
            "http://127.0.0.1:1/item/b2" },
        { S("古書 初版 全3巻"), "2030/01/04", "08:00:00", "900", S("済"), "http://127.0.0.1:1/item/c3" },
    };
    for (const auto& Row : Rows) {
        const int R = W.AddRow();
        for (int C = 0; C < 6; ++C)
            W.SetRowValue(R, C, Row[static_cast<std::size_t>(C)]);
    }
    W.LvItemitiran->topLevelItem(1)->setSelected(true);
    W.eID->setText(QStringLiteral("tarn_user"));
    W.ePassword->setText(QStringLiteral("secret"));
    W.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&W));
    QTest::qWait(50);

    const QImage Image = W.grab().toImage();
    ASSERT_EQ(Image.size(), QSize(867, 637));
    // The heading bar is drawn: its band is not the window's background.
    const QPoint Band = W.Label14->mapTo(&W, QPoint(4, W.Label14->height() / 2));
    EXPECT_NE(Image.pixelColor(Band), W.palette().color(QPalette::Window));

    const QString Dir = QStringLiteral(TARNWICK_BUILD_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(Dir));
    ASSERT_TRUE(Image.save(Dir + QStringLiteral("/main.png")));
}

} // namespace
