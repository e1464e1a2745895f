// The main window: its layout, creation with the consent question, and the
// orderly close that saves the list and the settings.
#include "client/main.h"

#include "controls/KqEditEx.h"
#include "platform/filewriter.h"
#include "platform/forms.h"
#include "platform/inifiles.h"
#include "platform/sjis.h"
#include "platform/webbrowser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopWidget>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWebFrame>
#include <initializer_list>
#include <utility>

TfrmMain* frmMain = nullptr;

QString ProgramTitle()
{
    return QStringLiteral("Tarnwick  for Yahoo!オークション");
}

namespace {
// The window's own message: posted before the consent question, handled
// inside the question's loop, where it moves the focus to the No button.
const QEvent::Type WM_APP = static_cast<QEvent::Type>(QEvent::User + 0x800);

const char* const ConsentKey = "Software\\quorvel\\tarnwick";

const std::string ConsentText
    = QToSjis(QStringLiteral("【警告！】当ソフトウエアの起動前に必ず添付の規約に同意してください.")) + "\r\r"
    + QToSjis(QStringLiteral("同意しますか？"));

// Draws the list's grid lines: a line right of every cell and under every row.
class TGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override
    {
        QStyledItemDelegate::paint(Painter, Option, Index);
        Painter->save();
        Painter->setPen(Option.palette.color(QPalette::Midlight));
        Painter->drawLine(Option.rect.topRight(), Option.rect.bottomRight());
        Painter->drawLine(Option.rect.bottomLeft(), Option.rect.bottomRight());
        Painter->restore();
    }
};

// A child of Parent with its object name; Args go before the parent.
template <class T, class... TArgs> T* Named(QWidget* Parent, const char* Name, TArgs&&... Args)
{
    auto* W = new T(std::forward<TArgs>(Args)..., Parent);
    W->setObjectName(QLatin1String(Name));
    return W;
}

// One entry of a box layout: a widget or a nested layout with its stretch
// factor, a stretch, or a fixed gap.
struct TBoxItem {
    TBoxItem(QWidget* W, int Stretch = 0)
        : Widget(W)
        , Stretch(Stretch)
    {
    }
    TBoxItem(QLayout* L, int Stretch = 0)
        : Layout(L)
        , Stretch(Stretch)
    {
    }
    QWidget* Widget = nullptr;
    QLayout* Layout = nullptr;
    int Stretch = 0;
    int Gap = 0;
};

TBoxItem Spring()
{
    return TBoxItem(static_cast<QWidget*>(nullptr), 1);
}

TBoxItem Gap(int Pixels)
{
    TBoxItem I(static_cast<QWidget*>(nullptr));
    I.Gap = Pixels;
    return I;
}

// Every area and row of the window has this shape: a box layout with its
// margins and spacing, holding its entries in order. Owner null gives a
// nested layout.
template <class TBox>
TBox* Box(QWidget* Owner, const QMargins& Margins, int Spacing, std::initializer_list<TBoxItem> Items)
{
    auto* B = new TBox(Owner);
    B->setContentsMargins(Margins);
    B->setSpacing(Spacing);
    for (const TBoxItem& I : Items) {
        if (I.Widget)
            B->addWidget(I.Widget, I.Stretch);
        else if (I.Layout)
            B->addLayout(I.Layout, I.Stretch);
        else if (I.Gap > 0)
            B->addSpacing(I.Gap);
        else
            B->addStretch(I.Stretch);
    }
    return B;
}

QToolButton* FlatButton(QWidget* Parent, const char* Name, const QString& Caption)
{
    auto* B = Named<QToolButton>(Parent, Name);
    B->setText(Caption);
    B->setAutoRaise(true);
    B->setFocusPolicy(Qt::NoFocus);
    return B;
}

QToolButton* PictureButton(QWidget* Parent, const char* Name, QStyle::StandardPixmap Picture)
{
    QToolButton* B = FlatButton(Parent, Name, QString());
    B->setIcon(Parent->style()->standardIcon(Picture));
    B->setIconSize(QSize(32, 32));
    B->setFixedSize(48, 48);
    return B;
}

QLabel* Label(QWidget* Parent, const char* Name, const QString& Caption)
{
    return Named<QLabel>(Parent, Name, Caption);
}

// A heading bar: centred white text on a coloured band.
QLabel* Heading(QWidget* Parent, const char* Name, const QString& Caption)
{
    QLabel* L = Label(Parent, Name, Caption);
    L->setAlignment(Qt::AlignCenter);
    L->setFixedHeight(17);
    L->setAutoFillBackground(true);
    QPalette P = L->palette();
    P.setColor(QPalette::Window, QColor(0x33, 0x66, 0x99));
    P.setColor(QPalette::WindowText, Qt::white);
    L->setPalette(P);
    return L;
}

// Bold text, in Colour when it is valid. The colour is set for the active
// and inactive groups only, so a disabled control keeps the style's
// greyed-out text.
void SetBoldColour(QWidget* W, const QColor& Colour)
{
    QFont F = W->font();
    F.setBold(true);
    W->setFont(F);
    if (Colour.isValid()) {
        QPalette P = W->palette();
        for (QPalette::ColorGroup G : { QPalette::Active, QPalette::Inactive }) {
            P.setColor(G, QPalette::ButtonText, Colour);
            P.setColor(G, QPalette::WindowText, Colour);
        }
        W->setPalette(P);
    }
}

// b1 and b2: Enter or Space presses the one that has the focus.
QPushButton* Button(QWidget* Parent, const char* Name, const QString& Caption, const QColor& Colour)
{
    auto* B = Named<QPushButton>(Parent, Name, Caption);
    B->setAutoDefault(true);
    SetBoldColour(B, Colour);
    return B;
}

// A sunken frame around one label.
QFrame* Bevel(
    QWidget* Parent, const char* Name, QLabel*& Inner, const char* InnerName, const QMargins& Margins)
{
    auto* F = Named<QFrame>(Parent, Name);
    F->setFrameShape(QFrame::Box);
    F->setFrameShadow(QFrame::Sunken);
    Inner = Label(F, InnerName, QString());
    Box<QHBoxLayout>(F, Margins, 0, { Inner });
    return F;
}

TKqEditEx* Entry(QWidget* Parent, const char* Name)
{
    auto* E = Named<TKqEditEx>(Parent, Name);
    E->setFixedHeight(20);
    return E;
}

// The ID and the password are typed without the input method.
void InputMethodOff(TKqEditEx* E)
{
    E->setAttribute(Qt::WA_InputMethodEnabled, false);
    E->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}
} // namespace

TfrmMain::TfrmMain(const TSiteConfig& Site, const QList<QSslCertificate>& CaCertificates, QWidget* Parent)
    : QMainWindow(Parent)
    , FSite(Site)
    , FMonitor(std::make_unique<TJob>())
    , FListWriter(std::make_unique<TFileWriter>(QString::fromLatin1(ListFileName)))
{
    connect(
        FListWriter.get(), &TFileWriter::Written, this,
        [this](
            quint64, bool Ok, const QByteArray& Message, bool Waited) { ListWritten(Ok, Message, Waited); },
        Qt::QueuedConnection);
    BuildLayout(CaCertificates);
    FormCreate();
}

TfrmMain::~TfrmMain()
{
    // A monitor still suspended ends here, while the controls and the
    // browser its steps use are whole.
    FMonitor.reset();
    // What the list's writer still holds reaches the disk before the window
    // goes (the writer's end waits for it).
    FListWriter.reset();
    FormDestroy();
    // The message hook calls into this window: it goes with it.
    Application().SetOnMessage(nullptr);
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::BuildLayout(const QList<QSslCertificate>& CaCertificates)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ProgramTitle());
    // The layout's pixel sizes are made for a 12-pixel font.
    QFont Font = font();
    Font.setPixelSize(12);
    setFont(Font);
    resize(867, 637);
    if (const QScreen* Screen = QGuiApplication::primaryScreen())
        move(Screen->availableGeometry().center() - rect().center());
    auto* Central = new QWidget(this);
    setCentralWidget(Central);

    // Upper area: the browser toolbar and the browser.
    Panel5 = Named<QWidget>(Central, "Panel5");
    Panel6 = Named<QWidget>(Panel5, "Panel6");
    Panel6->setFixedHeight(59);
    SpeedButton1 = PictureButton(Panel6, "SpeedButton1", QStyle::SP_ArrowBack);
    bNxt = PictureButton(Panel6, "bNxt", QStyle::SP_ArrowForward);
    bStop = PictureButton(Panel6, "bStop", QStyle::SP_BrowserStop);
    bReload = PictureButton(Panel6, "bReload", QStyle::SP_BrowserReload);
    bVAdd = FlatButton(Panel6, "bVAdd", QStringLiteral("表示中ページを追加"));
    Label1 = Label(Panel6, "Label1", QStringLiteral("ブラウザ速度"));
    cboBrowserSpeed = Named<QComboBox>(Panel6, "cboBrowserSpeed");
    cboBrowserSpeed->addItems({ QStringLiteral("速"), QStringLiteral("中"), QStringLiteral("遅") });
    cboBrowserSpeed->setFocusPolicy(Qt::NoFocus);
    eURL = Entry(Panel6, "eURL");
    bIdou = FlatButton(Panel6, "bIdou", QStringLiteral("移動"));
    const QMargins None(0, 0, 0, 0);
    Box<QHBoxLayout>(Panel6, { 4, 2, 8, 2 }, 2,
        { SpeedButton1, bNxt, bStop, bReload,
            { Box<QVBoxLayout>(nullptr, None, 2,
                  { Box<QHBoxLayout>(nullptr, None, 2, { bVAdd, Spring(), Label1, cboBrowserSpeed }),
                      Box<QHBoxLayout>(nullptr, None, 2, { { eURL, 1 }, bIdou }) }),
                1 } });

    WebBrowser1 = Named<TWebBrowser>(Panel5, "WebBrowser1");
    // Not a tab stop, but a click still gives the page the keyboard.
    WebBrowser1->setFocusPolicy(Qt::ClickFocus);
    WebBrowser1->AddCaCertificates(CaCertificates);
    // The login post carries the password: it is never posted on elsewhere.
    WebBrowser1->SealPosts(FSite.LoginURL);
    Box<QVBoxLayout>(Panel5, None, 0, { Panel6, { WebBrowser1, 1 } });

    // List and account area.
    Panel3 = Named<QWidget>(Central, "Panel3");
    Panel3->setFixedHeight(211);
    Label14 = Heading(Panel3, "Label14", QStringLiteral("入札予約一覧"));

    LvItemitiran = Named<QTreeWidget>(Panel3, "LvItemitiran");
    LvItemitiran->setColumnCount(ColCount);
    const QStringList Captions = { QStringLiteral("商品名"), QStringLiteral("入札日"),
        QStringLiteral("入札時間"), QStringLiteral("金額"), QStringLiteral("状態"), QStringLiteral("URL") };
    const int Widths[] = { 200, 80, 60, 70, 60, 280 };
    // The rows take their alignment from the header (AddRow).
    const Qt::Alignment Aligns[]
        = { Qt::AlignLeft, Qt::AlignRight, Qt::AlignRight, Qt::AlignRight, Qt::AlignHCenter, Qt::AlignLeft };
    auto* Header = new QTreeWidgetItem;
    for (int C = 0; C < ColCount; ++C) {
        Header->setText(C, Captions[C]);
        Header->setTextAlignment(C, static_cast<int>(Aligns[C] | Qt::AlignVCenter));
    }
    LvItemitiran->setHeaderItem(Header);
    for (int C = 0; C < ColCount; ++C)
        LvItemitiran->setColumnWidth(C, Widths[C]);
    // Sorting is the window's own (a header click); setSortingEnabled would
    // also switch the clickable headers, so it comes first.
    LvItemitiran->setSortingEnabled(false);
    LvItemitiran->header()->setStretchLastSection(false);
    LvItemitiran->header()->setSectionsClickable(true);
    LvItemitiran->header()->setSectionsMovable(false);
    LvItemitiran->setRootIsDecorated(false);
    LvItemitiran->setItemsExpandable(false);
    LvItemitiran->setUniformRowHeights(true);
    LvItemitiran->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LvItemitiran->setSelectionBehavior(QAbstractItemView::SelectRows);
    LvItemitiran->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LvItemitiran->setItemDelegate(new TGridDelegate(LvItemitiran));
    {
        // The selection stays as visible when the list loses the focus.
        QPalette P = LvItemitiran->palette();
        P.setColor(QPalette::Inactive, QPalette::Highlight, P.color(QPalette::Active, QPalette::Highlight));
        P.setColor(QPalette::Inactive, QPalette::HighlightedText,
            P.color(QPalette::Active, QPalette::HighlightedText));
        LvItemitiran->setPalette(P);
    }

    bAdd = FlatButton(Panel3, "bAdd", QStringLiteral("新規追加"));
    bEdit = FlatButton(Panel3, "bEdit", QStringLiteral("修正"));
    bDelete = FlatButton(Panel3, "bDelete", QStringLiteral("削除"));
    bView = FlatButton(Panel3, "bView", QStringLiteral("オークションページを見る"));
    Label2 = Heading(Panel3, "Label2", QStringLiteral("Yahoo!アカウント設定"));

    Label7 = Label(Panel3, "Label7", QStringLiteral("Yahoo! JAPAN ID:"));
    eID = Entry(Panel3, "eID");
    eID->setFixedWidth(135);
    InputMethodOff(eID);
    Label8 = Label(Panel3, "Label8", QStringLiteral("パスワード:"));
    ePassword = Entry(Panel3, "ePassword");
    ePassword->setFixedWidth(135);
    ePassword->setEchoMode(QLineEdit::Password);
    ePassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42;")); // "*"
    InputMethodOff(ePassword);
    b1 = Button(Panel3, "b1", QStringLiteral("監視開始"), Qt::red);
    b2 = Button(Panel3, "b2", QStringLiteral("中断"), QColor());
    Bevel2 = Bevel(Panel3, "Bevel2", LSyoriMsgTopLeft, "LSyoriMsgTopLeft", { 2, 1, 2, 1 });
    Bevel2->setMinimumWidth(90);
    LSyoriMsgTopLeft->setAlignment(Qt::AlignCenter);
    SetBoldColour(LSyoriMsgTopLeft, Qt::red);
    Bevel1 = Bevel(Panel3, "Bevel1", lblINGblog, "lblINGblog", { 4, 1, 4, 1 });
    Bevel1->setFixedHeight(22);

    Box<QVBoxLayout>(Panel3, { 4, 2, 4, 2 }, 2,
        { Label14, { LvItemitiran, 1 },
            Box<QHBoxLayout>(nullptr, None, 4, { bAdd, bEdit, bDelete, bView, Spring() }), Label2,
            Box<QHBoxLayout>(nullptr, None, 6,
                { Label7, eID, Gap(8), Label8, ePassword, Gap(8), b1, b2, Bevel2, Spring() }),
            Bevel1 });

    // Bottom bar.
    Panel4 = Named<QWidget>(Central, "Panel4");
    Panel4->setFixedHeight(30);
    bEND = FlatButton(Panel4, "bEND", QStringLiteral("終了(&X)"));
    Box<QHBoxLayout>(Panel4, { 4, 2, 8, 2 }, 6, { Spring(), bEND });

    Box<QVBoxLayout>(Central, None, 0, { { Panel5, 1 }, Panel3, Panel4 });

    // Focus order; every other control stays out of it.
    setTabOrder(eURL, LvItemitiran);
    setTabOrder(LvItemitiran, b1);
    setTabOrder(b1, b2);
    setTabOrder(b2, eID);
    setTabOrder(eID, ePassword);

    TimerTimeout = new QTimer(this);
    TimerTimeout->setObjectName(QStringLiteral("TimerTimeout"));
    TimerTimeout->setInterval(60000);
    // A coarse timer may fire up to 5 % early or late (57 to 63 s).
    TimerTimeout->setTimerType(Qt::PreciseTimer);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmMain::SpeedButton1Click);
    connect(bNxt, &QToolButton::clicked, this, &TfrmMain::bNxtClick);
    connect(bStop, &QToolButton::clicked, this, &TfrmMain::bStopClick);
    connect(bReload, &QToolButton::clicked, this, &TfrmMain::bReloadClick);
    connect(bVAdd, &QToolButton::clicked, this, &TfrmMain::bVAddClick);
    connect(bIdou, &QToolButton::clicked, this, &TfrmMain::bIdouClick);
    connect(WebBrowser1, &TWebBrowser::NavigateComplete2, this, &TfrmMain::WebBrowser1NavigateComplete2);
    connect(WebBrowser1, &TWebBrowser::DocumentComplete, this, &TfrmMain::WebBrowser1DocumentComplete);
    connect(WebBrowser1, &TWebBrowser::NavigateError, this, &TfrmMain::WebBrowser1NavigateError);
    connect(LvItemitiran->header(), &QHeaderView::sectionClicked, this,
        [this](int Column) { LvItemitiranColumnClick(Column); });
    connect(LvItemitiran, &QTreeWidget::itemDoubleClicked, this, [this] { LvItemitiranDblClick(); });
    connect(bAdd, &QToolButton::clicked, this, &TfrmMain::bAddClick);
    connect(bEdit, &QToolButton::clicked, this, &TfrmMain::bEditClick);
    connect(bDelete, &QToolButton::clicked, this, &TfrmMain::bDeleteClick);
    connect(bView, &QToolButton::clicked, this, &TfrmMain::bViewClick);
    connect(b1, &QPushButton::clicked, this, &TfrmMain::b1Click);
    connect(b2, &QPushButton::clicked, this, &TfrmMain::b2Click);
    connect(bEND, &QToolButton::clicked, this, &TfrmMain::bENDClick);
    connect(TimerTimeout, &QTimer::timeout, this, &TfrmMain::TimerTimeoutTimer);
    connect(Timer1, &QTimer::timeout, this, &TfrmMain::Timer1Timer);

    // Timer1 runs from the moment the window is built; it ticks once a
    // message loop serves the queue (on a first start: the consent question's).
    Timer1->start();
}

void TfrmMain::FormCreate()
{
    // A step that raises skips the remaining ones; the error is shown and
    // the window goes on as far as it was built.
    try {
        Application().SetOnMessage(
            [this](QObject* Receiver, QEvent* Event) { return MsgHandler(Receiver, Event); });
        MonitorFlag = false;
        WaitFlag = false;
        Dsp_form();
        Losdlist();
        Read_ini();

        TRegIniFile Reg(ConsentKey);
        if (!Reg.ReadString("setting", "agree", "").empty())
            return;
        QCoreApplication::postEvent(this, new QEvent(WM_APP));
        if (MessageDlg(ConsentText, mtWarning, mbYes | mbNo) == mrNo) {
            Application().Terminate();
            return;
        }
        Reg.WriteString("setting", "agree", "1");
    } catch (const std::exception& E) {
        Application().ShowException(E);
    }
}

void TfrmMain::Dsp_form()
{
    Kingaku = "0";
    LSyoriMsgTopLeft->clear();
    LvItemitiran->clear();
    eID->clear();
    ePassword->clear();
    b1->setEnabled(true);
    b2->setEnabled(false);
    lblINGblog->clear();
    cboBrowserSpeed->setCurrentIndex(0);
}

void TfrmMain::WMAppTab()
{
    // The question opens with No focused, so Enter answers No.
    auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!Box)
        return;
    QAbstractButton* No = Box->button(QMessageBox::No);
    if (!No)
        No = Box->escapeButton();
    if (No)
        No->setFocus(Qt::TabFocusReason);
}

bool TfrmMain::event(QEvent* Event)
{
    if (Event->type() == WM_APP) {
        WMAppTab();
        return true;
    }
    return QMainWindow::event(Event);
}

void TfrmMain::ShowMonitorState(bool Running)
{
    LSyoriMsgTopLeft->setText(Running ? QStringLiteral("実行中") : QString());
    b1->setEnabled(!Running);
    b2->setEnabled(Running);
    bEND->setEnabled(!Running);
    bDelete->setEnabled(!Running);
}

void TfrmMain::bENDClick()
{
    close();
}

bool TfrmMain::FormCloseQuery()
{
    // Refused while monitoring runs (bEND is disabled then).
    return bEND->isEnabled() && !Monitoring();
}

void TfrmMain::FormClose()
{
    SaveList();
    Save_ini();
}

void TfrmMain::FormDestroy()
{
    // The browser's in-place object is not held on this platform: the
    // keyboard routing asks the view each time.
}

void TfrmMain::closeEvent(QCloseEvent* Event)
{
    // The close's save is awaited in an event loop: a second close meanwhile
    // is refused, and so is this one when monitoring started meanwhile.
    if (FClosing || !FormCloseQuery()) {
        Event->ignore();
        return;
    }
    FClosing = true;
    struct TClosed {
        bool& Flag;
        ~TClosed() { Flag = false; }
    } ClosingEnds { FClosing };
    try {
        FormClose();
        if (FormCloseQuery()) {
            Event->accept();
            emit Closed();
        } else {
            Event->ignore();
        }
    } catch (const std::exception& E) {
        Application().ShowException(E);
        Event->ignore();
    }
}
