// Renders the main window offscreen into build/screenshots/, for a look by
// eye: main.png with a few reservations and an item page of the local site
// in the browser, main_monitoring.png with the window in its monitoring look
// (start button and exit disabled, drawn disabled). The editor's picture is
// made by test_sub1 (sub1.png).
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "platform/sjis.h"
#include "platform/webbrowser.h"
#include "support/helpers.h"
#include "support/window.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

namespace {

class Screenshot : public TWindowTest { };

void Save(const QImage& Image, const char* Name)
{
    const QString Dir = QStringLiteral(TARNWICK_BUILD_DIR "/screenshots");
    ASSERT_TRUE(QDir().mkpath(Dir));
    ASSERT_TRUE(Image.save(Dir + QLatin1Char('/') + QLatin1String(Name)));
}

TEST_F(Screenshot, MainWindowWithAPageOfTheSiteAndWhileMonitoring)
{
    TfrmMain& W = Main();
    const std::vector<std::vector<std::string>> Rows = {
        { S("万年筆 ペン先18K 美品"), "2030/01/02", "21:30:00", "12000", "", Site().AuctionUrl("/item/a1") },
        { S("腕時計 自動巻き 動作確認済み"), "2030/01/03", "22:05:30", "35000", S("準備中"),
            Site().AuctionUrl("/item/b2") },
        { S("古書 初版 全3巻"), "2030/01/04", "08:00:00", "900", S("済"), Site().AuctionUrl("/item/c3") },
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
    ASSERT_TRUE(Load(Site().AuctionUrl("/item/b1234")));
    ASSERT_TRUE(PumpUntil([this] { return AddressBox().find("/item/b1234") != std::string::npos; }));

    const QImage Idle = W.grab().toImage();
    ASSERT_EQ(Idle.size(), QSize(867, 637));
    // The heading bar is drawn: its band is not the window's background.
    const QPoint Band = W.Label14->mapTo(&W, QPoint(4, W.Label14->height() / 2));
    EXPECT_NE(Idle.pixelColor(Band), W.palette().color(QPalette::Window));
    // The page is drawn: the browser's area is not one plain colour.
    const QImage Page = W.WebBrowser1->grab().toImage().convertToFormat(QImage::Format_RGB32);
    bool Varied = false;
    for (int Y = 0; Y < Page.height() && !Varied; Y += 4)
        for (int X = 0; X < Page.width() && !Varied; X += 4)
            Varied = Page.pixel(X, Y) != Page.pixel(0, 0);
    EXPECT_TRUE(Varied);
    EXPECT_TRUE(HasRed(W.b1->grab().toImage()));
    Save(Idle, "main.png");

    // The monitoring look, as the monitor run shows it.
    W.ShowMonitorState(true);
    W.lblINGblog->setText(SjisToQ(Rows[1][0]));
    EXPECT_FALSE(HasRed(W.b1->grab().toImage()));
    Save(W.grab().toImage(), "main_monitoring.png");
    W.lblINGblog->clear();
    W.ShowMonitorState(false);
}

} // namespace
