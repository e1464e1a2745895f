// The reservation editor, headless with real widgets: a real main window in
// a temporary working directory, item pages from the local auction site.
#include "client/main.h"
#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/datetime.h"
#include "platform/forms.h"
#include "platform/idhttp.h"
#include "platform/inifiles.h"
#include "platform/shell.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "support/helpers.h"
#include "support/site.h"
#include "support/stub_server.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {
// What the user saw when a message box came up, and what stood then.
struct TShown {
    std::string Text; // Shift_JIS
    int Rows = 0;
    bool ListSaved = false;
    int Opened = 0; // pages opened in the default browser so far
};

const char* const EditorAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.2; .NET CLR 1.1.4322)";

class Sub1 : public ::testing::Test {
protected:
    // One site for the suite: starting it takes a moment.
    static void SetUpTestSuite() { Local = new TLocalSite; }
    static void TearDownTestSuite()
    {
        delete Local;
        Local = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        OldDir = QDir::currentPath();
        QDir::setCurrent(Dir.path());
        Local->Reset();
        TRegIniFile("Software\\quorvel\\tarnwick").WriteString("setting", "agree", "1");
        Site = Local->Config();
        SetClock([] { return EncodeDateTime(2026, 3, 5, 21, 40, 12); });
        MessageBoxHooks::Reset();
        Main = std::make_unique<TfrmMain>(Site, Local->CaCertificates());
        frmMain = Main.get();
        Editor = std::make_unique<TfrmSub1>(Site);
        frmSub1 = Editor.get();
        SetShellOpenHandler([this](const std::string& URL) { Opened.push_back(URL); });
        MessageBoxHooks::Reset();
        MessageBoxHooks::SetOnShow([this](QMessageBox* Box) {
            Shown.push_back({ QToSjis(Box->text()), Main->LvItemitiran->topLevelItemCount(),
                QFile::exists(QStringLiteral("item.lst")), static_cast<int>(Opened.size()) });
            QTimer::singleShot(0, Box, &QMessageBox::accept);
        });
    }

    void TearDown() override
    {
        MessageBoxHooks::Reset();
        SetShellOpenHandler(nullptr);
        SetClock(nullptr);
        frmSub1 = nullptr;
        frmMain = nullptr;
        Editor.reset();
        Main.reset();
        QDir::setCurrent(OldDir);
    }

    static std::string Item(const std::string& Path) { return Local->AuctionUrl(Path); }

    // The requests the editor's client made (the main window's browser
    // visits the site too).
    static QList<TSiteRequest> Fetches()
    {
        QList<TSiteRequest> R;
        for (const TSiteRequest& Q : Local->Requests())
            if (Q.Header("User-Agent") == EditorAgent)
                R << Q;
        return R;
    }

    // Shows the editor (not modally) in a mode, with the entries given.
    void Open(int Mode, const std::string& URL, const std::string& Amount)
    {
        Editor->EditMode = Mode;
        Editor->show();
        Editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Editor.get()));
        Editor->eURL->setText(SjisToQ(URL));
        Editor->eKINGAKU->setText(SjisToQ(Amount));
    }

    int Rows() const { return Main->LvItemitiran->topLevelItemCount(); }
    std::vector<std::string> Row(int R) const
    {
        std::vector<std::string> V;
        for (int I = 0; I < 6; ++I)
            V.push_back(Main->RowValue(R, I));
        return V;
    }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> V;
        for (const TShown& M : Shown)
            V.push_back(M.Text);
        return V;
    }

    static TLocalSite* Local;
    QTemporaryDir Dir;
    QString OldDir;
    TSiteConfig Site;
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmSub1> Editor;
    std::vector<std::string> Opened;
    std::vector<TShown> Shown;
};
TLocalSite* Sub1::Local = nullptr;

// The title the site gives item ID.
std::string SiteTitle(const char* ID)
{
    return S("テスト商品") + ID + S(" &amp; 箱");
}
} // namespace

TEST_F(Sub1, FormHoldsItsControlsCaptionsAndDefaults)
{
    EXPECT_EQ(Editor->windowTitle(), QStringLiteral("商品登録/編集"));
    EXPECT_EQ(Editor->size(), QSize(482, 224));
    EXPECT_FALSE(Editor->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(Editor->font().pixelSize(), 12);
    const std::map<QString, QString> Captions
        = { { "Label2", "オークションURL" }, { "Label1", "入札日" }, { "Label4", "入札時刻" },
              { "Label24", "時" }, { "Label5", "分" }, { "Label6", "秒" }, { "Label3", "入札金額" } };
    for (const auto& [Name, Text] : Captions) {
        const auto* L = Editor->findChild<QLabel*>(Name);
        ASSERT_NE(L, nullptr) << Name.toStdString();
        EXPECT_EQ(L->text(), Text) << Name.toStdString();
    }
    // Whatever font stands in for the form's, a row label ends before its entry.
    EXPECT_LT(Editor->findChild<QLabel*>("Label2")->geometry().right(), Editor->eURL->x());
    EXPECT_EQ(Editor->bOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(Editor->bCancel->text(), QStringLiteral("キャンセル"));
    EXPECT_FALSE(Editor->bOK->isDefault() || Editor->bOK->autoDefault());
    EXPECT_FALSE(Editor->bCancel->isDefault() || Editor->bCancel->autoDefault());

    EXPECT_EQ(Editor->eURL->geometry(), QRect(115, 39, 333, 20));
    EXPECT_EQ(Editor->eKINGAKU->geometry(), QRect(115, 145, 130, 20));
    EXPECT_EQ(Editor->bOK->geometry(), QRect(319, 186, 75, 25));
    EXPECT_FALSE(Editor->eURL->NumOnly);
    EXPECT_EQ(Editor->IdHTTP1().ReadTimeout, 10000);
    EXPECT_EQ(Editor->IdHTTP1().RedirectMaximum, 15);
    EXPECT_TRUE(Editor->eKINGAKU->NumOnly);

    struct List {
        QComboBox* Box;
        int Count;
    };
    for (const List L : { List { Editor->cboH, 24 }, List { Editor->cboN, 60 }, List { Editor->cboS, 60 } }) {
        SCOPED_TRACE(L.Box->objectName().toStdString());
        EXPECT_FALSE(L.Box->isEditable());
        ASSERT_EQ(L.Box->count(), L.Count);
        EXPECT_EQ(L.Box->itemText(0), QStringLiteral("00"));
        EXPECT_EQ(L.Box->itemText(L.Count - 1), QString::number(L.Count - 1));
    }

    // Dsp_form resets every entry for a new reservation, the date to today.
    Editor->eURL->setText("x");
    Editor->cboH->setCurrentIndex(5);
    Editor->cboS->setCurrentIndex(9);
    Editor->eKINGAKU->setText("12");
    Editor->dtpBiddate->setDate(QDate(2020, 1, 1));
    Editor->Dsp_form();
    EXPECT_EQ(Editor->eURL->text(), QStringLiteral("http://"));
    EXPECT_EQ(Editor->dtpBiddate->date(), QDate(2026, 3, 5));
    EXPECT_EQ(Editor->dtpBiddate->text(), QStringLiteral("2026/03/05"));
    EXPECT_EQ(Editor->cboH->currentText() + Editor->cboN->currentText() + Editor->cboS->currentText(),
        QStringLiteral("000000"));
    EXPECT_EQ(Editor->eKINGAKU->text(), QString());
}

TEST_F(Sub1, RefusesBadEntriesInOrderAndKeepsTheDialogOpen)
{
    const std::string Good = Item("/item/r1");
    const std::string URLMsg = S("オークションURLを入力してください.");
    const std::string AmountMsg = S("入札金額を入力してください.");
    const std::string URLError = S("URLエラー");
    struct Case {
        const char* Name;
        std::string URL, Amount, Message;
        QWidget* Focus; // nullptr: not looked at
    };
    const Case Cases[] = {
        // The address is checked first, untrimmed, by its length in bytes.
        { "default text", "http://", "", URLMsg, Editor->eURL },
        { "9 bytes", "http://ab", "100", URLMsg, Editor->eURL },
        { "10 bytes pass the length test", "http://abc", "100", URLError, nullptr },
        { "blanks count for the length", "  http://a", "100", URLError, nullptr },
        // Then the amount, trimmed.
        { "empty amount", Good, "", AmountMsg, Editor->eKINGAKU },
        { "zero", Good, "0", AmountMsg, Editor->eKINGAKU },
        { "zeros", Good, "000", AmountMsg, Editor->eKINGAKU },
        { "blanks only", Good, "  ", AmountMsg, Editor->eKINGAKU },
        { "beyond 32 bits", Good, "2147483648", AmountMsg, Editor->eKINGAKU },
        { "not a number", Good, "12a", AmountMsg, Editor->eKINGAKU },
        // Then the site: the host anywhere in the text.
        { "other host", "http://example.invalid/item/r1", "100", URLError, nullptr },
    };
    Open(1, Good, "100");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Shown.clear();
        Editor->eURL->setText(SjisToQ(C.URL));
        Editor->eKINGAKU->setText(SjisToQ(C.Amount));
        Editor->bOK->setFocus();
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
        EXPECT_EQ(Texts(), std::vector<std::string> { C.Message });
        if (C.Focus) {
            // The entry has the focus once the dialog is active again (as
            // the desktop makes it when the message closes), its refused
            // text selected, so typing replaces it.
            auto* Entry = static_cast<TKqEditEx*>(C.Focus);
            Editor->activateWindow();
            EXPECT_TRUE(QTest::qWaitFor([Entry] { return Entry->hasFocus(); }, 3000));
            EXPECT_EQ(Entry->selectedText(), Entry->text());
        }
        EXPECT_TRUE(Editor->isVisible());
        // The entries stay as typed.
        EXPECT_EQ(QToSjis(Editor->eURL->text()), C.URL);
    }
    EXPECT_TRUE(Fetches().isEmpty());
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));
    EXPECT_TRUE(Opened.empty());
}

TEST_F(Sub1, EveryFetchFailureIsOneURLError)
{
    Editor->IdHTTP1().ReadTimeout = 1000; // the dialog's own is 10 s
    struct Case {
        const char* Name;
        std::string URL;
        int Requests; // the site receives from the editor
    };
    const Case Cases[] = {
        // The error statuses come with an item page as their body.
        { "not found", Item("/status/404/item/s1"), 1 },
        { "server error", Item("/status/500/item/s1"), 1 },
        { "page without the item marker", Item("/item/nomarker/s1"), 1 },
        { "https address", "https://" + Local->AuctionHost() + "/item/s1", 0 },
        { "redirect to https", Item("/tohttps/item/s1"), 1 },
        { "15 redirects", Item("/redirect/15/item/s1"), 15 },
        { "silent page", Item("/slow/3/item/s1"), 1 },
    };
    Open(1, "", "500");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Shown.clear();
        Local->Reset();
        Editor->eURL->setText(SjisToQ(C.URL));
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
        EXPECT_EQ(Texts(), std::vector<std::string> { S("URLエラー") });
        const QList<TSiteRequest> Got = Fetches();
        EXPECT_EQ(Got.size(), C.Requests);
        for (const TSiteRequest& R : Got)
            EXPECT_EQ(R.Scheme, QStringLiteral("http")); // never a connection to an https address
        EXPECT_TRUE(Editor->isVisible());
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));

    // 14 redirects are 15 requests: within the limit.
    Local->Reset();
    Shown.clear();
    Editor->eURL->setText(SjisToQ(Item("/redirect/13/item/s2")));
    QTest::mouseClick(Editor->bOK, Qt::LeftButton);
    EXPECT_EQ(Fetches().size(), 15);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0)[0], SiteTitle("s2"));
}

// Answers no real site gives, from a server standing in for the auction host.
class Sub1Hostile : public Sub1 {
protected:
    static std::string Euc(const char* Utf8)
    {
        const QByteArray B = QTextCodec::codecForName("EUC-JP")->fromUnicode(QString::fromUtf8(Utf8));
        return B.toStdString();
    }
    // An editor whose auction host is the stub server.
    std::unique_ptr<TfrmSub1> EditorFor(const TStubServer& Server)
    {
        TSiteConfig Stub = Site;
        Stub.AuctionHost = "127.0.0.1:" + std::to_string(Server.Port());
        auto E = std::make_unique<TfrmSub1>(Stub);
        E->EditMode = 1;
        E->show();
        E->eKINGAKU->setText(QStringLiteral("100"));
        return E;
    }
};

TEST_F(Sub1Hostile, AnAnswerThatNeverEndsIsAURLErrorWithinItsLimits)
{
    TStubServer Server([](const TStubRequest& R) {
        TStubAnswer A = TStubServer::Ok(std::string(4096, 'x'));
        A.EndlessPauseMs = R.Target == "/flood" ? 0 : 50; // "/trickle": never idle for long
        return A;
    });
    std::unique_ptr<TfrmSub1> E = EditorFor(Server);
    EXPECT_EQ(E->IdHTTP1().MaxBodySize, 16u << 20);
    EXPECT_EQ(E->IdHTTP1().TotalTimeout, 30000);
    // Shrunk so that the test runs fast; the dialog's own are 16 MB and 30 s.
    E->IdHTTP1().MaxBodySize = 1u << 20;
    E->IdHTTP1().TotalTimeout = 1500;
    for (const char* Path : { "/flood", "/trickle" }) {
        SCOPED_TRACE(Path);
        Shown.clear();
        E->eURL->setText(SjisToQ(Server.Base() + Path));
        // Should a limit not hold, Cancel ends the fetch.
        QTimer Bound;
        Bound.setSingleShot(true);
        QObject::connect(&Bound, &QTimer::timeout, [&E] {
            ADD_FAILURE() << "the fetch has not ended within 10 s";
            QTest::mouseClick(E->bCancel, Qt::LeftButton);
        });
        Bound.start(10000);
        QElapsedTimer Took;
        Took.start();
        QTest::mouseClick(E->bOK, Qt::LeftButton);
        EXPECT_LT(Took.elapsed(), 5000);
        EXPECT_EQ(Texts(), std::vector<std::string> { S("URLエラー") });
        EXPECT_TRUE(E->isVisible());
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));
}

TEST_F(Sub1Hostile, TheLoopRunsWhileTheFetchWaitsAndASecondOKDoesNothing)
{
    // An item page that takes about three seconds to arrive.
    const std::string Page = "<html><head><title>" + Euc("遅い商品 - Yahoo!オークション")
        + "</title></head><body>" + Euc("オークションID") + "</body></html>";
    TStubServer Server([&Page](const TStubRequest&) {
        TStubAnswer A = TStubServer::Ok(Page);
        A.ChunkPauseMs = 750;
        return A;
    });
    std::unique_ptr<TfrmSub1> E = EditorFor(Server);
    const std::string Address = Server.Base() + "/item/slow";
    E->eURL->setText(SjisToQ(Address));
    E->cboH->setCurrentIndex(9);

    // A precise 1 ms timer, started before OK: the longest gap between its
    // ticks up to the first after the row is written, that is while the
    // page is on its way.
    QElapsedTimer Clock;
    qint64 Last = 0;
    qint64 LongestGap = 0;
    int Ticks = 0;
    bool RowSeen = false;
    QTimer Tick;
    Tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&Tick, &QTimer::timeout, [&] {
        if (RowSeen)
            return;
        const qint64 Now = Clock.elapsed();
        LongestGap = std::max(LongestGap, Now - Last);
        Last = Now;
        ++Ticks;
        RowSeen = Rows() > 0;
    });
    // Meanwhile the user presses OK again and changes the entries.
    QTimer Meddle;
    Meddle.setSingleShot(true);
    QObject::connect(&Meddle, &QTimer::timeout, [&] {
        QTest::mouseClick(E->bOK, Qt::LeftButton);
        QTest::keyClicks(E->eURL, QStringLiteral("x"));
        QTest::keyClick(E->cboH, Qt::Key_Down);
        QTest::keyClicks(E->eKINGAKU, QStringLiteral("5"));
    });
    Clock.start();
    Tick.start(1);
    Meddle.start(400);
    QTest::mouseClick(E->bOK, Qt::LeftButton);
    const qint64 Took = Clock.elapsed();
    Tick.stop();

    EXPECT_GE(Took, 2250); // the page was slow indeed
    EXPECT_LT(Took, 15000);
    EXPECT_FALSE(Meddle.isActive()); // it ran during the fetch
    EXPECT_TRUE(RowSeen);
    // A loop held back for the fetch makes one gap as long as the fetch; a
    // loaded machine makes gaps of hundreds of milliseconds.
    EXPECT_GT(Ticks, 10);
    EXPECT_LT(LongestGap, 1500) << "over " << Ticks << " ticks";
    // One request, one row, with the entries as they were when OK was pressed.
    EXPECT_EQ(Server.Requests().size(), 1u);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(
        Row(0), (std::vector<std::string> { S("遅い商品"), "2026/03/05", "09:00:00", "100", "", Address }));
    EXPECT_EQ(Texts(),
        (std::vector<std::string> { S("確認のためオークションページを表示します."), S("追加しました") }));
    EXPECT_FALSE(E->isVisible());
}

TEST_F(Sub1Hostile, LeavingDuringTheFetchEndsItAndWritesNothing)
{
    // An answer that never ends: leaving alone ends the fetch (the total
    // time, lowered, bounds the test should it not).
    TStubServer Server([](const TStubRequest&) {
        TStubAnswer A = TStubServer::Ok("y");
        A.EndlessPauseMs = 50;
        return A;
    });
    struct Case {
        const char* Name;
        std::function<void(std::unique_ptr<TfrmSub1>&)> Leave;
        bool StaysOpen;
    };
    const Case Cases[] = {
        { "Cancel", [](std::unique_ptr<TfrmSub1>& E) { QTest::mouseClick(E->bCancel, Qt::LeftButton); },
            false },
        // Every running loop ends, the fetch's too.
        { "the program ends", [](std::unique_ptr<TfrmSub1>&) { Application().Terminate(); }, true },
        { "the dialog is destroyed", [](std::unique_ptr<TfrmSub1>& E) { E.reset(); }, false },
    };
    int Closed = 0;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Shown.clear();
        std::unique_ptr<TfrmSub1> E = EditorFor(Server);
        E->IdHTTP1().TotalTimeout = 10000;
        E->eURL->setText(SjisToQ(Server.Base() + "/item/endless"));
        QPushButton* OK = E->bOK;

        QElapsedTimer Clock;
        qint64 LeftAt = -1;
        QTimer Leave;
        Leave.setSingleShot(true);
        QObject::connect(&Leave, &QTimer::timeout, [&] {
            LeftAt = Clock.elapsed();
            C.Leave(E);
        });
        Clock.start();
        Leave.start(300);
        QTest::mouseClick(OK, Qt::LeftButton);
        const qint64 Took = Clock.elapsed();
        if (Application().Terminated()) {
            // Withdrawn, and the quit that every later loop would see reset.
            Application().ClearTerminate();
            QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
            QCoreApplication::exec();
        }

        EXPECT_GE(LeftAt, 0);
        EXPECT_LT(LeftAt, 2000) << "the loop did not run during the fetch";
        EXPECT_GE(Took, LeftAt);
        EXPECT_LT(Took, LeftAt + 3000);
        EXPECT_TRUE(Shown.empty());
        if (E) {
            EXPECT_EQ(E->isVisible(), C.StaysOpen);
        }
        // The server sees the connection closed.
        ++Closed;
        EXPECT_TRUE(QTest::qWaitFor([&] { return Server.ClosedByClient() >= Closed; }, 3000));
    }
    EXPECT_EQ(Server.Requests().size(), 3u);
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));
}

TEST_F(Sub1Hostile, AHugeTitleIsKeptToItsLimit)
{
    // A 1.2 MB title of double-byte characters: the row keeps 1024 bytes,
    // whole characters only, and the list file holds no more.
    std::string Title;
    for (int I = 0; I < 600000; ++I)
        Title += Euc("あ");
    const std::string Page = "<html><head><title>" + Title + Euc(" - Yahoo!オークション")
        + "</title></head><body>" + Euc("オークションID") + "</body></html>";
    TStubServer Server([&Page](const TStubRequest&) { return TStubServer::Ok(Page); });
    std::unique_ptr<TfrmSub1> E = EditorFor(Server);
    E->eURL->setText(SjisToQ(Server.Base() + "/item/long"));
    QTest::mouseClick(E->bOK, Qt::LeftButton);
    ASSERT_EQ(Rows(), 1);
    std::string Kept;
    for (int I = 0; I < 512; ++I)
        Kept += S("あ");
    EXPECT_EQ(Row(0)[0], Kept);
    EXPECT_EQ(ReadFile("item.lst").substr(0, Kept.size() + 3), "\"" + Kept + "\",");
}

TEST_F(Sub1, AddAppendsTheRowShowsThePageThenSaves)
{
    Open(1, "", "");
    // Blanks around the address count only for its length.
    Editor->eURL->clear();
    QTest::keyClicks(Editor->eURL, SjisToQ(" " + Item("/item/b1234") + " "));
    Editor->dtpBiddate->setDate(QDate(2026, 12, 1));
    Editor->cboH->setCurrentIndex(0);
    Editor->cboN->setCurrentIndex(5);
    Editor->cboS->setCurrentIndex(59);
    Editor->eKINGAKU->setText(" 007 "); // as pasted: typing takes digits only
    QTest::mouseClick(Editor->bOK, Qt::LeftButton);

    const std::string Address = Item("/item/b1234");
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0),
        (std::vector<std::string> { SiteTitle("b1234"), "2026/12/01", "00:05:59", "007", "", Address }));
    const QList<TSiteRequest> Got = Fetches();
    ASSERT_EQ(Got.size(), 1);
    EXPECT_EQ(Got[0].Path, QStringLiteral("/item/b1234"));
    EXPECT_EQ(Got[0].Header("Authorization"), QByteArray("Basic Og=="));

    // The row stands before the first message; the page opens between the
    // two messages; the file is written after the second.
    ASSERT_EQ(Shown.size(), 2u);
    EXPECT_EQ(Shown[0].Text, S("確認のためオークションページを表示します."));
    EXPECT_EQ(Shown[1].Text, S("追加しました"));
    EXPECT_EQ(Shown[0].Rows, 1);
    EXPECT_EQ(Shown[0].Opened, 0);
    EXPECT_EQ(Shown[1].Opened, 1);
    EXPECT_FALSE(Shown[1].ListSaved);
    EXPECT_EQ(Opened, std::vector<std::string> { Site.EditorReferralURL + HTTPEncode(Address) });
    EXPECT_NE(Site.EditorReferralURL, Site.ReferralURL);
    EXPECT_EQ(ReadFile("item.lst"),
        "\"" + SiteTitle("b1234") + "\",\"2026/12/01\",\"00:05:59\",\"007\",\"\",\"" + Address + "\"\r\n");
    EXPECT_FALSE(Editor->isVisible());

    // The same address again is a second row.
    Open(1, Address, "1");
    QTest::mouseClick(Editor->bOK, Qt::LeftButton);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Row(1)[5], Address);
}

TEST_F(Sub1, PageWithoutTitleMarkersGivesAnEmptyTitle)
{
    for (const char* Path : { "/item/notitle/t1", "/item/nosuffix/t1" }) {
        SCOPED_TRACE(Path);
        const int Before = Rows();
        Open(1, Item(Path), "10");
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
        ASSERT_EQ(Rows(), Before + 1);
        EXPECT_EQ(Row(Before)[0], "");
        EXPECT_EQ(Row(Before)[5], Item(Path));
    }
}

TEST_F(Sub1, EditRewritesTheFirstSelectedRowButNotItsStatus)
{
    for (const char* Status : { "", "済", "準備中" }) {
        const int R = Main->AddRow();
        for (int I = 0; I < 6; ++I)
            Main->SetRowValue(R, I, "old" + std::to_string(R));
        Main->SetRowValue(R, 4, S(Status));
    }
    Main->LvItemitiran->topLevelItem(1)->setSelected(true);
    Main->LvItemitiran->topLevelItem(2)->setSelected(true);
    Open(2, Item("/item/e9"), "2000");
    Editor->dtpBiddate->setDate(QDate(2027, 1, 31));
    Editor->cboH->setCurrentIndex(23);
    Editor->cboN->setCurrentIndex(59);
    Editor->cboS->setCurrentIndex(0);
    QTest::mouseClick(Editor->bOK, Qt::LeftButton);

    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Row(0)[0], "old0");
    EXPECT_EQ(Row(1),
        (std::vector<std::string> {
            SiteTitle("e9"), "2027/01/31", "23:59:00", "2000", S("済"), Item("/item/e9") }));
    EXPECT_EQ(Row(2)[0], "old2");
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(Opened.empty());
    EXPECT_NE(ReadFile("item.lst").find("\"2027/01/31\",\"23:59:00\",\"2000\",\"" + S("済") + "\""),
        std::string::npos);
    EXPECT_FALSE(Editor->isVisible());
}

TEST_F(Sub1, EditKeepsADateBeforeTheDateEntrysDefaultFloor)
{
    const int R = Main->AddRow();
    const std::vector<std::string> Values = { "t", "1700/01/02", "10:00:00", "100", "", Item("/item/d1") };
    for (int I = 0; I < 6; ++I)
        Main->SetRowValue(R, I, Values[static_cast<std::size_t>(I)]);
    Main->LvItemitiran->topLevelItem(0)->setSelected(true);
    QDate Shown;
    QTimer::singleShot(0, [&] {
        Shown = Editor->dtpBiddate->date();
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
    });
    Main->bEditClick();
    EXPECT_EQ(Shown, QDate(1700, 1, 2));
    EXPECT_EQ(Row(0)[1], "1700/01/02");
}

TEST_F(Sub1, ListCommandShowsTheDialogModallyUntilOK)
{
    bool WasModal = false;
    QTimer::singleShot(0, [&] {
        WasModal = Editor->isVisible() && Editor->isModal();
        EXPECT_EQ(Editor->windowTitle(), QStringLiteral("新規追加"));
        // It opens in the address entry with "http://" selected: what is
        // typed or pasted replaces it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return Editor->eURL->hasFocus(); }, 3000));
        EXPECT_EQ(Editor->eURL->selectedText(), QStringLiteral("http://"));
        QTest::keyClicks(Editor->eURL, SjisToQ(Item("/item/m1")));
        QTest::keyClicks(Editor->eKINGAKU, QStringLiteral("1500"));
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
    });
    Main->bAddClick();
    EXPECT_TRUE(WasModal);
    EXPECT_FALSE(Editor->isVisible());
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0)[0], SiteTitle("m1"));
    EXPECT_EQ(Row(0)[3], "1500");
}

TEST_F(Sub1, EscapeNeverClosesAndEnterPressesOnlyTheFocusedButton)
{
    Open(1, "http://", "");
    QTest::keyClick(Editor.get(), Qt::Key_Escape);
    EXPECT_TRUE(Editor->isVisible());
    // Enter in a list presses no button.
    Editor->cboN->setFocus();
    QTest::keyClick(Editor->cboN, Qt::Key_Return);
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(Editor->isVisible());
    // Enter on the focused OK runs its checks.
    Editor->bOK->setFocus();
    QTest::keyClick(Editor->bOK, Qt::Key_Return);
    EXPECT_EQ(Texts(), std::vector<std::string> { S("オークションURLを入力してください.") });
    // The focus chain holds the controls in their tab order.
    std::vector<std::string> Order;
    QWidget* W = Editor->eURL;
    do {
        if (W->parentWidget() == Editor.get() && (W->focusPolicy() & Qt::TabFocus))
            Order.push_back(W->objectName().toStdString());
        W = W->nextInFocusChain();
    } while (W != Editor->eURL);
    EXPECT_EQ(Order,
        (std::vector<std::string> {
            "eURL", "dtpBiddate", "cboH", "cboN", "cboS", "eKINGAKU", "bOK", "bCancel" }));
    // Enter on the focused Cancel closes without writing.
    Editor->bCancel->setFocus();
    QTest::keyClick(Editor->bCancel, Qt::Key_Return);
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));
}

TEST_F(Sub1, EntriesMoveTheFocusAlongTheFormAndTheAmountTakesDigitsOnly)
{
    Open(1, "http://", "");
    struct Case {
        TKqEditEx* From;
        Qt::Key Key;
        QWidget* To;
    };
    const Case Cases[] = {
        { Editor->eURL, Qt::Key_Return, Editor->dtpBiddate },
        { Editor->eURL, Qt::Key_Down, Editor->dtpBiddate },
        { Editor->eURL, Qt::Key_Up, Editor->bCancel },
        { Editor->eKINGAKU, Qt::Key_Return, Editor->bOK },
        { Editor->eKINGAKU, Qt::Key_Down, Editor->bOK },
        { Editor->eKINGAKU, Qt::Key_Up, Editor->cboS },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.From->objectName().toStdString() + " " + std::to_string(C.Key));
        C.From->setFocus();
        QTest::keyClick(C.From, C.Key);
        EXPECT_EQ(Editor->focusWidget(), C.To);
    }
    EXPECT_TRUE(Shown.empty()); // Enter in an entry presses no button
    Editor->eKINGAKU->setFocus();
    QTest::keyClicks(Editor->eKINGAKU, QStringLiteral("12a-3"));
    EXPECT_EQ(Editor->eKINGAKU->text(), QStringLiteral("123"));
}

TEST_F(Sub1, Screenshot)
{
    Editor->setWindowTitle(QStringLiteral("新規追加"));
    Open(1, Item("/item/b1234"), "12000");
    Editor->cboH->setCurrentIndex(21);
    Editor->cboN->setCurrentIndex(30);
    const QString DirName = QStringLiteral(TARNWICK_BUILD_DIR "/screenshots");
    QDir().mkpath(DirName);
    const QPixmap Shot = Editor->grab();
    EXPECT_EQ(Shot.size(), QSize(482, 224));
    EXPECT_TRUE(Shot.save(DirName + "/sub1.png"));
}
