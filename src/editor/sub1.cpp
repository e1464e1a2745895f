#include "editor/sub1.h"

#include "client/main.h"
#include "controls/KqEditEx.h"
#include "platform/datetime.h"
#include "platform/forms.h"
#include "platform/idhttp.h"
#include "platform/shell.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "textutil/jconvert.h"
#include "textutil/toolstd.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <atomic>
#include <thread>

TfrmSub1* frmSub1 = nullptr;

namespace {
// Messages and markers, in Shift_JIS once.
const std::string MsgEnterURL = QToSjis(QStringLiteral("オークションURLを入力してください."));
const std::string MsgEnterAmount = QToSjis(QStringLiteral("入札金額を入力してください."));
const std::string MsgURLError = QToSjis(QStringLiteral("URLエラー"));
const std::string MsgShowPage = QToSjis(QStringLiteral("確認のためオークションページを表示します."));
const std::string MsgAdded = QToSjis(QStringLiteral("追加しました"));
const std::string TitleEnd = QToSjis(QStringLiteral(" - Yahoo!オークション"));

const char* const TitleStart = "<title>";

// A label at its place; a row label that would run into its entry (a font
// wider than the form's own) is narrowed to end before the entry.
QLabel* MakeLabel(QWidget* Parent, const char* Name, const QString& Text, int Left, int Top, int MaxWidth = 0)
{
    auto* L = new QLabel(Text, Parent);
    L->setObjectName(QLatin1String(Name));
    L->adjustSize();
    if (MaxWidth > 0 && L->width() > MaxWidth) {
        QFont F = L->font();
        F.setStretch(std::max(50, 100 * MaxWidth / L->width()));
        L->setFont(F);
        L->adjustSize();
    }
    L->move(Left, Top);
    return L;
}

QComboBox* MakeList(QWidget* Parent, const char* Name, int Count, int Left, int Top)
{
    auto* C = new QComboBox(Parent);
    C->setObjectName(QLatin1String(Name));
    C->setEditable(false); // choice from the list only
    for (int I = 0; I < Count; ++I)
        C->addItem(QStringLiteral("%1").arg(I, 2, 10, QLatin1Char('0')));
    C->setGeometry(Left, Top, 54, 20);
    return C;
}

TKqEditEx* MakeEntry(QWidget* Parent, const char* Name, bool NumOnly, int Left, int Top, int Width)
{
    auto* E = new TKqEditEx(Parent);
    E->setObjectName(QLatin1String(Name));
    E->UseUp = E->UseDown = E->UseEnter = true;
    E->NumOnly = NumOnly;
    E->setAttribute(Qt::WA_InputMethodEnabled, false); // no input method editor
    E->setGeometry(Left, Top, Width, 20);
    return E;
}

QPushButton* MakeButton(QWidget* Parent, const char* Name, const QString& Text, int Left, int Top)
{
    auto* B = new QPushButton(Text, Parent);
    B->setObjectName(QLatin1String(Name));
    // Neither button is the dialog's default: Enter presses a button only
    // while it has the focus (keyPressEvent).
    B->setAutoDefault(false);
    B->setDefault(false);
    B->setGeometry(Left, Top, 75, 25);
    return B;
}
} // namespace

TfrmSub1::TfrmSub1(const TSiteConfig& Site, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , FSite(Site)
    , FIdHTTP1(std::make_unique<TIdHTTP>())
{
    setObjectName(QStringLiteral("frmSub1"));
    setWindowTitle(QStringLiteral("商品登録/編集"));
    QFont Font;
    Font.setFamilies(
        { QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("MS PGothic"), QStringLiteral("IPAPGothic") });
    Font.setPixelSize(12);
    setFont(Font);
    setFixedSize(482, 224);

    // Row labels stand between the left margin and the entries at 115.
    const int RowLabelWidth = 115 - 23 - 2;
    // Created in tab order, which is also the focus chain.
    MakeLabel(this, "Label2", QStringLiteral("オークションURL"), 23, 43, RowLabelWidth);
    eURL = MakeEntry(this, "eURL", false, 115, 39, 333);

    MakeLabel(this, "Label1", QStringLiteral("入札日"), 23, 76, RowLabelWidth);
    dtpBiddate = new QDateEdit(this);
    dtpBiddate->setObjectName(QStringLiteral("dtpBiddate"));
    dtpBiddate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    dtpBiddate->setCalendarPopup(true);
    // Qt's default floor is 1752-09-14; an edited row's date is kept as
    // stored down to the earliest date the entry can hold at all.
    dtpBiddate->setDateRange(QDate(100, 1, 1), QDate(9999, 12, 31));
    dtpBiddate->setGeometry(115, 72, 97, 20);

    MakeLabel(this, "Label4", QStringLiteral("入札時刻"), 23, 113, RowLabelWidth);
    cboH = MakeList(this, "cboH", 24, 115, 108);
    MakeLabel(this, "Label24", QStringLiteral("時"), 172, 113);
    cboN = MakeList(this, "cboN", 60, 187, 108);
    MakeLabel(this, "Label5", QStringLiteral("分"), 244, 113);
    cboS = MakeList(this, "cboS", 60, 259, 108);
    MakeLabel(this, "Label6", QStringLiteral("秒"), 316, 113);

    MakeLabel(this, "Label3", QStringLiteral("入札金額"), 23, 149, RowLabelWidth);
    eKINGAKU = MakeEntry(this, "eKINGAKU", true, 115, 145, 130);

    bOK = MakeButton(this, "bOK", QStringLiteral("OK"), 319, 186);
    bCancel = MakeButton(this, "bCancel", QStringLiteral("キャンセル"), 393, 186);

    QWidget* Order[] = { eURL, dtpBiddate, cboH, cboN, cboS, eKINGAKU, bOK, bCancel };
    for (std::size_t I = 0; I + 1 < sizeof Order / sizeof Order[0]; ++I)
        setTabOrder(Order[I], Order[I + 1]);

    connect(bOK, &QPushButton::clicked, this, &TfrmSub1::bOKClick);
    connect(bCancel, &QPushButton::clicked, this, &TfrmSub1::bCancelClick);

    FormCreate();
}

// A fetch in progress. The worker writes Body and Failed before it reports;
// the GUI thread reads them only after joining it.
struct TfrmSub1::TFetch {
    std::thread Worker;
    std::atomic<bool> Abort { false };
    QEventLoop* Loop = nullptr; // the wait in Fetch
    bool Cancelled = false; // GUI thread only
    std::string Body;
    bool Failed = false;
};

TfrmSub1::~TfrmSub1()
{
    // Destroyed from inside its own wait: the fetch ends here, and the
    // waiting bOKClick returns without touching the dialog.
    if (FFetch) {
        AbortFetch();
        FFetch->Worker.join();
        FFetch->Loop->quit();
    }
}

void TfrmSub1::FormCreate()
{
    Dsp_form();
}

TIdHTTP& TfrmSub1::IdHTTP1()
{
    return *FIdHTTP1;
}

void TfrmSub1::Dsp_form()
{
    eURL->setText(QStringLiteral("http://"));
    int Y, M, D, H, N, S, MS;
    DecodeDateTime(Now(), Y, M, D, H, N, S, MS);
    dtpBiddate->setDate(QDate(Y, M, D));
    cboH->setCurrentIndex(0);
    cboN->setCurrentIndex(0);
    cboS->setCurrentIndex(0);
    eKINGAKU->setText(QString());
}

int TfrmSub1::ShowModal()
{
    // Centred on the screen, whoever the parent is.
    if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
        const QRect Area = Screen->availableGeometry();
        move(Area.center() - rect().center());
    }
    return exec();
}

void TfrmSub1::bCancelClick()
{
    close(); // ends a running fetch too (closeEvent)
}

void TfrmSub1::closeEvent(QCloseEvent* Event)
{
    // Leaving while the page is being fetched ends the fetch; nothing is
    // written.
    if (FFetch) {
        FFetch->Cancelled = true;
        AbortFetch();
    }
    QDialog::closeEvent(Event);
}

void TfrmSub1::AbortFetch()
{
    if (!FFetch)
        return;
    FFetch->Abort = true;
    FIdHTTP1->WakeUp();
}

TfrmSub1::TFetchEnd TfrmSub1::Fetch(const std::string& Address, std::string& Body)
{
    // The GET would hold the GUI thread for up to its total time; on a
    // worker, every event loop keeps running meanwhile (timers, repaints,
    // this dialog's buttons). Reported outlives Loop, and the worker's report
    // is addressed to Loop, so a report that arrives late is dropped with it.
    bool Reported = false;
    QEventLoop Loop;
    FFetch = std::make_unique<TFetch>();
    TFetch* F = FFetch.get();
    F->Loop = &Loop;
    TIdHTTP* Http = FIdHTTP1.get(); // used by the worker alone until joined
    try {
        F->Worker = std::thread([F, Http, Address, &Loop, &Reported] {
            try {
                F->Body = Http->Get(Address, &F->Abort);
            } catch (...) {
                F->Failed = true;
            }
            QMetaObject::invokeMethod(
                &Loop,
                [&Loop, &Reported] {
                    Reported = true;
                    Loop.quit();
                },
                Qt::QueuedConnection);
        });
    } catch (...) {
        FFetch.reset(); // no thread to be had: OK works again
        throw;
    }

    const QPointer<TfrmSub1> Self(this);
    Loop.exec();
    if (!Self)
        return TFetchEnd::Abandoned; // its destructor ended the fetch
    // Ended by anything but the report (the program ends every running
    // loop): the fetch is abandoned, and never left running.
    if (!Reported)
        AbortFetch();
    F->Worker.join();
    const std::unique_ptr<TFetch> Ended = std::move(FFetch);
    if (!Reported || Ended->Cancelled)
        return TFetchEnd::Abandoned;
    if (Ended->Failed)
        return TFetchEnd::Failed;
    Body = std::move(Ended->Body);
    return TFetchEnd::Done;
}

void TfrmSub1::bOKClick()
{
    // OK again while the page is being fetched: the running fetch alone
    // goes on.
    if (FFetch)
        return;
    const std::string URL = QToSjis(eURL->text());
    if (URL.size() < 10) {
        ShowMessage(MsgEnterURL);
        eURL->setFocus();
        return;
    }
    const std::string Amount = Trim(QToSjis(eKINGAKU->text()));
    if (StrToIntDef(Amount, 0) == 0) {
        ShowMessage(MsgEnterAmount);
        eKINGAKU->setFocus();
        return;
    }
    // Named anywhere in the text will do: the fetched page decides (see
    // NamesAuctionHost); the fetch carries no account.
    if (!FSite.NamesAuctionHost(URL)) {
        ShowMessage(MsgURLError);
        return;
    }
    const std::string Address = Trim(URL);
    // The dialog stays live while the page is fetched: what the row gets is
    // what the entries held when OK was pressed, so the page belongs to the
    // address checked and the date and time are those on screen then.
    const int Mode = EditMode;
    const QDate Date = dtpBiddate->date();
    const std::string TimeText = QToSjis(cboH->currentText()) + ":" + QToSjis(cboN->currentText()) + ":"
        + QToSjis(cboS->currentText());

    std::string Body;
    switch (Fetch(Address, Body)) {
    case TFetchEnd::Abandoned:
        return;
    case TFetchEnd::Failed:
        // Whatever went wrong (no connection, time-out, an error status, an
        // address the client cannot fetch) is one failure to the user.
        ShowMessage(MsgURLError);
        return;
    case TFetchEnd::Done:
        break;
    }
    const std::string Page = EucToSjis(Body);
    if (!Contains(Page, ItemPageMarker)) {
        ShowMessage(MsgURLError);
        return;
    }
    const std::string Title = ExtractBetween(Page, TitleStart, TitleEnd);

    const std::string DateText
        = FormatDateTime("yyyy/mm/dd", EncodeDateTime(Date.year(), Date.month(), Date.day(), 0, 0, 0));

    if (Mode == 1) {
        const int Row = frmMain->AddRow();
        frmMain->SetRowValue(Row, ColTitle, Title);
        frmMain->SetRowValue(Row, ColDate, DateText);
        frmMain->SetRowValue(Row, ColTime, TimeText);
        frmMain->SetRowValue(Row, ColAmount, Amount);
        frmMain->SetRowValue(Row, ColStatus, std::string());
        frmMain->SetRowValue(Row, ColAddress, Address);
        ShowMessage(MsgShowPage);
        ShellOpen(FSite.EditorReferralURL + HTTPEncode(Address));
        ShowMessage(MsgAdded);
    } else if (Mode == 2) {
        const int Row = frmMain->FirstSelectedRow();
        if (Row >= 0) {
            // The status column is left as it is.
            frmMain->SetRowValue(Row, ColTitle, Title);
            frmMain->SetRowValue(Row, ColDate, DateText);
            frmMain->SetRowValue(Row, ColTime, TimeText);
            frmMain->SetRowValue(Row, ColAmount, Amount);
            frmMain->SetRowValue(Row, ColAddress, Address);
        }
    }
    frmMain->SaveList();
    close();
}

void TfrmSub1::keyPressEvent(QKeyEvent* Event)
{
    switch (Event->key()) {
    case Qt::Key_Escape:
        // No cancel button: Esc does not close the dialog.
        Event->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // No default button: Enter presses only the button that has the focus.
        if (auto* B = qobject_cast<QPushButton*>(focusWidget()); B && (B == bOK || B == bCancel))
            B->click();
        Event->accept();
        return;
    default:
        QDialog::keyPressEvent(Event);
    }
}
