// A row marked done reaches the disk at once: the monitor runs for real
// against the local site, and the list file is read while monitoring still
// runs, as a crash or a power cut at that moment would leave it.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "platform/datetime.h"
#include "platform/sjis.h"
#include "support/helpers.h"
#include "support/window.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

class MonitorSave : public TWindowTest {
protected:
    void TearDown() override
    {
        SetClock(nullptr);
        TWindowTest::TearDown();
    }
};

TEST_F(MonitorSave, ADoneRowIsOnDiskBeforeTheNextRowOrAnyClose)
{
    Main().show();
    Main().eID->setText(QString::fromStdString(Site().UserID()));
    Main().ePassword->setText(QString::fromStdString(Site().Password()));
    // Row 0 falls due at once and its submit time comes 0.3 s after the
    // start; row 1 is years away, so monitoring goes on after row 0.
    const TDateTime BidTime = EncodeDateTime(2030, 1, 15, 12, 0, 0);
    const TDateTime Start = BidTime - 10.3 / 86400;
    auto Since = std::make_shared<QElapsedTimer>();
    Since->start();
    SetClock([Start, Since] { return Start + Since->elapsed() / 86400000.0; });
    const std::string Item = Site().AuctionUrl("/item/S1");
    const std::string Rows[2][6] = { { "first", "2030/01/15", "12:00:00", "100", "", Item },
        { "later", "2033/01/15", "12:00:00", "200", "", Item } };
    for (const auto& Row : Rows) {
        const int R = Main().AddRow();
        for (int C = 0; C < 6; ++C)
            Main().SetRowValue(R, C, Row[C]);
    }

    // Once row 0 is done, the disk holds it within a moment (the list's
    // writer works beside the monitor), while monitoring goes on; then stop.
    const std::string Expected = "\"first\",\"2030/01/15\",\"12:00:00\",\"100\",\"" + S("済") + "\",\"" + Item
        + "\"\r\n\"later\",\"2033/01/15\",\"12:00:00\",\"200\",\"\",\"" + Item + "\"\r\n";
    std::string OnDisk = "<not seen>";
    bool StillMonitoring = false;
    bool Stopped = false;
    QElapsedTimer SinceDone;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (Main().RowValue(0, 4) != S("済") || Stopped)
            return;
        if (!SinceDone.isValid())
            SinceDone.start();
        OnDisk = ReadFile(QStringLiteral("item.lst"));
        if (OnDisk != Expected && SinceDone.elapsed() < 5000)
            return;
        StillMonitoring = Main().MonitorFlag;
        Stopped = true;
        Main().b2->click();
    });
    Watch.start(2);
    QTest::mouseClick(Main().b1, Qt::LeftButton);
    const bool Ended = PumpUntil([this] { return !Main().Monitoring(); }, 30000);
    Watch.stop();
    if (!Ended) {
        Main().b2Click();
        PumpUntil([this] { return !Main().Monitoring(); }, 70000);
    }

    EXPECT_TRUE(Ended) << "monitoring did not reach the stop";
    EXPECT_TRUE(StillMonitoring);
    EXPECT_EQ(OnDisk, Expected);
}

} // namespace
