// The reservation editor, headless with real widgets: a real main window in
// a temporary working directory, item pages served on loopback.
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
#include "support/stub_server.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>

namespace {
std::string S(const char* Utf8)
{
    return QToSjis(QString::fromUtf8(Utf8));
}

std::string Euc(const QString& Text)
{
    const QByteArray B = QTextCodec::codecForName("EUC-JP")->fromUnicode(Text);
    return std::string(B.constData(), static_cast<std::size_t>(B.size()));
}

// An item page as the site sends it: EUC-JP, the title element, the marker.
std::string ItemPage(const QString& Title)
{
    return Euc(QStringLiteral("<html><head><title>") + Title
        + QStringLiteral(
            " - Yahoo!オークション</title></head><body><p>オークションID：b1234</p></body></html>"));
}

std::string ReadFile(const QString& Name)
{
    QFile F(Name);
    if (!F.open(QIODevice::ReadOnly))
        return "<missing>";
    const QByteArray B = F.readAll();
    return std::string(B.constData(), static_cast<std::size_t>(B.size()));
}

// What the user saw when a message box came up, and what stood then.
struct TShown {
    std::string Text; // Shift_JIS
    int Rows = 0;
    bool ListSaved = false;
    int Opened = 0; // pages opened in the default browser so far
};

class Sub1 : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Dir.isValid());
        OldDir = QDir::currentPath();
        QDir::setCurrent(Dir.path());
        TRegIniFile("Software\\quorvel\\tarnwick").WriteString("setting", "agree", "1");
        Host = "127.0.0.1:" + std::to_string(Items.Port());
        const std::string OtherHost = "127.0.0.1:" + std::to_string(Other.Port());
        Site = TSiteConfig::Make(Host, OtherHost, OtherHost, "101", "102", "201", "202", "http://bid",
            "abcdefghijkl", "\x01\x02\x03\x04\x05\x06\x07\x08");
        SetClock([] { return EncodeDateTime(2026, 3, 5, 21, 40, 12); });
        MessageBoxHooks::Reset();
        Main = std::make_unique<TfrmMain>(Site);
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

    void Serve(const std::string& Path, TStubAnswer Answer)
    {
        std::lock_guard<std::mutex> G(Lock);
        Pages[Path] = std::move(Answer);
    }

    std::string Item(const std::string& Path) const { return "http://" + Host + Path; }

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
    std::size_t ItemRequests() const { return Items.Requests().size(); }

    QTemporaryDir Dir;
    QString OldDir;
    std::mutex Lock;
    std::map<std::string, TStubAnswer> Pages;
    TStubServer Items { [this](const TStubRequest& R) {
        std::lock_guard<std::mutex> G(Lock);
        const auto P = Pages.find(R.Target);
        return P == Pages.end() ? TStubServer::Status("404 Not Found") : P->second;
    } };
    // The referral and login hosts, which the main window's own browser visits.
    TStubServer Other { [](const TStubRequest&) { return TStubServer::Ok("<html></html>"); } };
    std::string Host;
    TSiteConfig Site;
    std::unique_ptr<TfrmMain> Main;
    std::unique_ptr<TfrmSub1> Editor;
    std::vector<std::string> Opened;
    std::vector<TShown> Shown;
};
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
    EXPECT_EQ(Editor->bOK->text(), QStringLiteral("OK"));
    EXPECT_EQ(Editor->bCancel->text(), QStringLiteral("キャンセル"));
    EXPECT_FALSE(Editor->bOK->isDefault() || Editor->bOK->autoDefault());
    EXPECT_FALSE(Editor->bCancel->isDefault() || Editor->bCancel->autoDefault());

    EXPECT_EQ(Editor->eURL->geometry(), QRect(115, 39, 333, 20));
    EXPECT_EQ(Editor->eKINGAKU->geometry(), QRect(115, 145, 130, 20));
    EXPECT_EQ(Editor->bOK->geometry(), QRect(319, 186, 75, 25));
    EXPECT_FALSE(Editor->eURL->NumOnly);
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
    Serve("/item/1", TStubServer::Ok(ItemPage(QStringLiteral("品"))));
    const std::string Good = Item("/item/1");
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
        { "other host", "http://example.invalid/item/1", "100", URLError, nullptr },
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
        if (C.Focus)
            EXPECT_EQ(Editor->focusWidget(), C.Focus);
        EXPECT_TRUE(Editor->isVisible());
        // The entries stay as typed.
        EXPECT_EQ(QToSjis(Editor->eURL->text()), C.URL);
    }
    EXPECT_EQ(ItemRequests(), 0u);
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));
    EXPECT_TRUE(Opened.empty());
}

TEST_F(Sub1, EveryFetchFailureIsOneURLError)
{
    Editor->IdHTTP1().ReadTimeout = 1000; // the dialog's own is 10 s
    TStubAnswer Silent = TStubServer::Ok(ItemPage(QStringLiteral("遅い")));
    Silent.StallMs = 6000;
    Serve("/status", TStubServer::Status("500 Internal Server Error"));
    Serve("/nomarker", TStubServer::Ok(Euc(QStringLiteral("<title>x - Yahoo!オークション</title>"))));
    Serve("/to-https", TStubServer::Redirect("https://" + Host + "/item/1"));
    Serve("/silent", Silent);
    Serve("/item/1", TStubServer::Ok(ItemPage(QStringLiteral("品"))));
    for (int I = 1; I <= 16; ++I)
        Serve("/hop/" + std::to_string(I), TStubServer::Redirect("/hop/" + std::to_string(I - 1)));
    Serve("/hop/0", TStubServer::Ok(ItemPage(QStringLiteral("鎖"))));

    struct Case {
        const char* Name;
        std::string URL;
        int Connections; // made to the item host
    };
    const Case Cases[] = {
        { "missing page", Item("/gone"), 1 },
        { "error status", Item("/status"), 1 },
        { "page without the item marker", Item("/nomarker"), 1 },
        { "https address", "https://" + Host + "/item/1", 0 },
        { "redirect to https", Item("/to-https"), 1 },
        { "15 redirects", Item("/hop/15"), 15 },
        { "silent page", Item("/silent"), 1 },
    };
    Open(1, "", "500");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        Shown.clear();
        const int Before = Items.Connections();
        Editor->eURL->setText(SjisToQ(C.URL));
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
        EXPECT_EQ(Texts(), std::vector<std::string> { S("URLエラー") });
        EXPECT_EQ(Items.Connections() - Before, C.Connections);
        EXPECT_TRUE(Editor->isVisible());
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));

    // 14 redirects are 15 requests: within the limit.
    Shown.clear();
    Editor->eURL->setText(SjisToQ(Item("/hop/14")));
    QTest::mouseClick(Editor->bOK, Qt::LeftButton);
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0)[0], S("鎖"));
}

TEST_F(Sub1, AddAppendsTheRowShowsThePageThenSaves)
{
    Serve("/item/b1234", TStubServer::Ok(ItemPage(QStringLiteral("テスト商品 \"限定\""))));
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
        (std::vector<std::string> {
            S("テスト商品 \"限定\""), "2026/12/01", "00:05:59", "007", "", Address }));
    ASSERT_EQ(Items.Requests().size(), 1u);
    EXPECT_EQ(Items.Requests()[0].Target, "/item/b1234");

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
        S("\"テスト商品 \"\"限定\"\"\",\"2026/12/01\",\"00:05:59\",\"007\",\"\",\"") + Address + "\"\r\n");
    EXPECT_FALSE(Editor->isVisible());

    // The same address again is a second row.
    Open(1, Address, "1");
    QTest::mouseClick(Editor->bOK, Qt::LeftButton);
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Row(1)[5], Address);
}

TEST_F(Sub1, TitleIsTakenBetweenTheMarkersUnchanged)
{
    const QString Marker = QStringLiteral("<p>オークションID：x1</p>");
    struct Case {
        const char* Name;
        QString Page;
        const char* Title;
    };
    const Case Cases[] = {
        { "entities and blanks kept",
            QStringLiteral("<title> A&amp;B  - Yahoo!オークション</title>") + Marker, " A&amp;B " },
        { "first end marker after the start",
            QStringLiteral(" - Yahoo!オークション<title>品 - Yahoo!オークション - Yahoo!オークション")
                + Marker,
            "品" },
        { "no title element", QStringLiteral("<h1>品 - Yahoo!オークション</h1>") + Marker, "" },
        { "no end marker", QStringLiteral("<title>品</title>") + Marker, "" },
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        const int Before = Rows();
        Serve("/t", TStubServer::Ok(Euc(C.Page)));
        Open(1, Item("/t"), "10");
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
        ASSERT_EQ(Rows(), Before + 1);
        EXPECT_EQ(Row(Before)[0], S(C.Title));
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
    Serve("/item/9", TStubServer::Ok(ItemPage(QStringLiteral("新しい題"))));
    Open(2, Item("/item/9"), "2000");
    Editor->dtpBiddate->setDate(QDate(2027, 1, 31));
    Editor->cboH->setCurrentIndex(23);
    Editor->cboN->setCurrentIndex(59);
    Editor->cboS->setCurrentIndex(0);
    QTest::mouseClick(Editor->bOK, Qt::LeftButton);

    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Row(0)[0], "old0");
    EXPECT_EQ(Row(1),
        (std::vector<std::string> {
            S("新しい題"), "2027/01/31", "23:59:00", "2000", S("済"), Item("/item/9") }));
    EXPECT_EQ(Row(2)[0], "old2");
    EXPECT_TRUE(Shown.empty());
    EXPECT_TRUE(Opened.empty());
    EXPECT_NE(ReadFile("item.lst").find(S("\"新しい題\",\"2027/01/31\",\"23:59:00\",\"2000\",\"済\"")),
        std::string::npos);
    EXPECT_FALSE(Editor->isVisible());
}

TEST_F(Sub1, ListCommandShowsTheDialogModallyUntilOK)
{
    Serve("/item/m", TStubServer::Ok(ItemPage(QStringLiteral("モーダル"))));
    bool WasModal = false;
    QTimer::singleShot(0, [&] {
        WasModal = Editor->isVisible() && Editor->isModal();
        EXPECT_EQ(Editor->windowTitle(), QStringLiteral("新規追加"));
        Editor->eURL->selectAll();
        QTest::keyClicks(Editor->eURL, SjisToQ(Item("/item/m")));
        QTest::keyClicks(Editor->eKINGAKU, QStringLiteral("1500"));
        QTest::mouseClick(Editor->bOK, Qt::LeftButton);
    });
    Main->bAddClick();
    EXPECT_TRUE(WasModal);
    EXPECT_FALSE(Editor->isVisible());
    ASSERT_EQ(Rows(), 1);
    EXPECT_EQ(Row(0)[0], S("モーダル"));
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
    // Tab walks the controls in their order.
    Editor->eURL->setFocus();
    std::vector<QString> Order;
    for (int I = 0; I < 8; ++I) {
        Order.push_back(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(Order,
        (std::vector<QString> {
            "eURL", "dtpBiddate", "cboH", "cboN", "cboS", "eKINGAKU", "bOK", "bCancel" }));
    // Enter on the focused Cancel closes without writing.
    Editor->bCancel->setFocus();
    QTest::keyClick(Editor->bCancel, Qt::Key_Return);
    EXPECT_FALSE(Editor->isVisible());
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(QFile::exists("item.lst"));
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
