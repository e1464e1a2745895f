// The main window: the embedded browser with its toolbar, the reservation
// list, the account settings and the monitor that bids when rows fall due.
//
// Its code is split by concern: main.cpp (creation, consent, closing),
// main_list.cpp (the list and its file), main_settings.cpp (env.ini and the
// password file), main_browser.cpp (waits, page source, keyboard routing,
// auto-fill), main_login.cpp (start page, login, logout), main_monitor.cpp
// (the monitor loop and the bid sequence).
#pragma once

#include "client/siteconfig.h"
#include "platform/datetime.h"
#include "platform/poll.h"

#include <QList>
#include <QMainWindow>
#include <QSslCertificate>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QComboBox;
class QEvent;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWebFrame;
class QWidget;
class TFileWriter;
class TKqEditEx;
class TWebBrowser;

// The values of a reservation row, in the order of the list file: the title
// (the row's caption), then its sub-items.
enum TRowColumn { ColTitle, ColDate, ColTime, ColAmount, ColStatus, ColAddress, ColCount };

// The text every item page holds (Shift_JIS): what tells an item page from
// any other page of the site, for the editor and for adding the page shown.
extern const std::string ItemPageMarker;
// The list file, in the working directory.
extern const char* const ListFileName;

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window from its layout (Timer1 starts) and runs FormCreate.
    // CaCertificates: extra authorities the browser trusts (tests only).
    explicit TfrmMain(const TSiteConfig& Site, const QList<QSslCertificate>& CaCertificates = {},
        QWidget* Parent = nullptr);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    const TSiteConfig& Site() const { return FSite; }

    // Controls (object names match these names).
    QWidget* Panel5 = nullptr;
    QWidget* Panel6 = nullptr;
    QToolButton* SpeedButton1 = nullptr; // back
    QToolButton* bNxt = nullptr; // forward
    QToolButton* bStop = nullptr;
    QToolButton* bReload = nullptr;
    QToolButton* bVAdd = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cboBrowserSpeed = nullptr;
    TKqEditEx* eURL = nullptr;
    QToolButton* bIdou = nullptr;
    TWebBrowser* WebBrowser1 = nullptr;
    QWidget* Panel3 = nullptr;
    QLabel* Label14 = nullptr;
    // Column 0 is the title (the caption); columns 1 to 5 are sub-items 0 to 4.
    QTreeWidget* LvItemitiran = nullptr;
    QToolButton* bAdd = nullptr;
    QToolButton* bEdit = nullptr;
    QToolButton* bDelete = nullptr;
    QToolButton* bView = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label7 = nullptr;
    TKqEditEx* eID = nullptr;
    QLabel* Label8 = nullptr;
    TKqEditEx* ePassword = nullptr;
    QPushButton* b1 = nullptr;
    QPushButton* b2 = nullptr;
    QFrame* Bevel2 = nullptr;
    QLabel* LSyoriMsgTopLeft = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* lblINGblog = nullptr;
    QWidget* Panel4 = nullptr;
    QToolButton* bEND = nullptr;
    QTimer* TimerTimeout = nullptr;
    QTimer* Timer1 = nullptr;

    // Shared state.
    bool StopFlag = false;
    bool TimeOutFlag = false;
    bool NaviCompFlag = false;
    bool MonitorFlag = false;
    std::string Kingaku; // Shift_JIS
    int SortColumn = 0;
    bool WaitFlag = false;

    // Creation and closing (main.cpp).
    void FormCreate();
    void Dsp_form();
    void WMAppTab();
    bool FormCloseQuery();
    void FormClose();
    void FormDestroy();

    // The reservation list and its file (main_list.cpp).
    void Losdlist();
    // The list's saves go to the list file's writer (filewriter.h), whose
    // thread does the disk's work. SaveList waits for the outcome in an event
    // loop (the monitor goes on meanwhile) and raises EInOutError when the
    // file could not be saved: the list commands and the close report it.
    void SaveList();
    // SaveList for the monitor: it returns at once and never holds up a bid.
    // A failure is shown once per spell of failures, from the main loop, and
    // the writer tries again until a save succeeds.
    void SaveListQuietly();
    // How long SaveList waits for a save before it gives up on it.
    static constexpr int ListSaveWaitMs = 60000;
    TFileWriter& ListWriter() const { return *FListWriter; }
    void LvItemitiranColumnClick(int Column);
    int LvItemitiranCompare(QTreeWidgetItem* Item1, QTreeWidgetItem* Item2) const;
    // Row values as Shift_JIS bytes, indexed by TRowColumn.
    std::string RowValue(int Row, int Index) const;
    void SetRowValue(int Row, int Index, const std::string& Value);
    int AddRow(); // appends an empty row, returns its position
    int FirstSelectedRow() const; // -1 when none
    // Switches the controls between the idle and the monitoring look: the run
    // label, b1, b2, bEND, and bDelete (rows keep their positions while the
    // monitor runs). The monitor sets MonitorFlag itself; header clicks are
    // ignored while it is set.
    void ShowMonitorState(bool Running);

    // Settings and password file (main_settings.cpp).
    void Read_ini();
    void Save_ini();
    std::string PassEncode(const std::string& Password);
    std::string PassDecode(const std::string& Data);

    // Browser waits, page access and keyboard routing (main_browser.cpp).
    // The waits are tasks of the monitor (poll.h): each poll step lets
    // whichever event loop runs go on.
    TTask<bool> WaitNavigate(std::string URL);
    TTask<bool> WaitPost(std::string URL, std::string PostData);
    // The speed delay, counted from From (by default, the call). Warm, when
    // given, runs at the warm-up moments that fall within it (WarmLeadsMs
    // before its end), for a post that is to leave when it ends; it does not
    // change the delay.
    TTask<> BrowserDelay(std::function<void()> Warm = {}, std::optional<TWaitMoment> From = std::nullopt);
    // The steps every wait shares (also the bid form's submit): arm; poll
    // until the navigate-complete event, the time-out or the stop, then
    // disarm (True when completed); the speed delay after a completed wait.
    void ArmWait();
    void DisarmWait();
    TTask<bool> AwaitCompletion();
    // AwaitCompletion, then the speed delay (given Warm) when completed,
    // counted from the navigate-complete event that completed the wait (not
    // from the poll step that saw it, which comes as much as milliseconds
    // later while the engine takes in the page).
    TTask<bool> FinishWait(std::function<void()> Warm = {});
    TWaitMoment CompletedAt; // of the last navigate-complete event that completed a wait
    // How long before a post leaves the bid sequence makes sure its
    // connection is open (TWebBrowser::Preconnect): a connection opened then
    // is still open when the post leaves (servers close idle ones after some
    // seconds at the least), and the second moment replaces in time one that
    // was open at the first and that the site closed since.
    static constexpr std::uint32_t WarmLeadsMs[] = { 2000, 500 };
    // The warm-up moments before one end, each taken once: Reached is true
    // when a moment not taken yet has come, MsLeft before the end (moments
    // passed together count once).
    class TWarmUps {
    public:
        bool Reached(double MsLeft);

    private:
        std::size_t FNext = 0;
    };
    void GetSource(std::string& Source);
    bool MsgHandler(QObject* Receiver, QEvent* Event);

    // Site login (main_login.cpp).
    TTask<bool> yahooLogout();
    TTask<bool> yahoologin(std::string UserID, std::string Password);

    // Monitor loop (main_monitor.cpp). b1Click starts main_proc as a task of
    // the window's monitor job and returns; the window goes back to idle and
    // MonitorEnded is emitted when it has ended.
    TTask<> main_proc();
    TTask<> Bid_Sequence(int Index, TDateTime BidTime);
    // The confirmation post's address that the answer page's confirmation
    // form gives (BidURLPrefix and the action text after it), when it is a
    // bid host's address; else empty, as when the page holds no such form.
    std::string ConfirmationAddress(const std::string& Answer) const;
    bool Monitoring() const;

signals:
    void MonitorEnded();
    // The window's close went through: its saves are done.
    void Closed();

public slots:
    void bENDClick();
    void bAddClick();
    void bVAddClick();
    void bEditClick();
    void bDeleteClick();
    void bViewClick();
    void LvItemitiranDblClick();
    void SpeedButton1Click();
    void bNxtClick();
    void bStopClick();
    void bReloadClick();
    void bIdouClick();
    void WebBrowser1NavigateComplete2(QWebFrame* pDisp, const QString& URL);
    void WebBrowser1DocumentComplete(QWebFrame* pDisp, const QString& URL);
    void WebBrowser1NavigateError(QWebFrame* pDisp, const QString& URL);
    void TimerTimeoutTimer();
    void Timer1Timer();
    void b1Click();
    void b2Click();

protected:
    void closeEvent(class QCloseEvent* Event) override;
    bool event(QEvent* Event) override;

private:
    void BuildLayout(const QList<QSslCertificate>& CaCertificates);
    TSiteConfig FSite;
    // The list file existed at start but could not be read whole: the first
    // save keeps a copy of it aside before replacing it with what the window
    // holds.
    bool FListUnread = false;
    // Runs main_proc; ended with the window (before its controls go).
    std::unique_ptr<TJob> FMonitor;
    // Writes the list file; its last save is written when the window goes.
    std::unique_ptr<TFileWriter> FListWriter;
    // A save nobody waited for has failed and was reported; no other is until
    // a save succeeds.
    bool FSaveFailing = false;
    // The window's close waits for its save; a second close meanwhile is
    // refused.
    bool FClosing = false;
    // Hands the rows to the writer; returns the save's number.
    quint64 QueueListSave(bool Waited);
    void ListWritten(bool Ok, const QByteArray& Message, bool Waited);
};

extern TfrmMain* frmMain;

// The program's title (two blanks before "for"): the application title and
// the main window's caption.
QString ProgramTitle();
