// The reservation editor: a modal dialog that adds or edits one reservation.
#pragma once

#include "client/siteconfig.h"

#include <QDialog>
#include <memory>

class QCloseEvent;
class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QPushButton;
class TKqEditEx;
class TIdHTTP;

class TfrmSub1 : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSub1(const TSiteConfig& Site, QWidget* Parent = nullptr);
    ~TfrmSub1() override;
    TfrmSub1(const TfrmSub1&) = delete;
    TfrmSub1& operator=(const TfrmSub1&) = delete;

    int EditMode = 0; // 1 add, 2 edit

    // Controls, in tab order.
    TKqEditEx* eURL = nullptr;
    QDateEdit* dtpBiddate = nullptr;
    QComboBox* cboH = nullptr;
    QComboBox* cboN = nullptr;
    QComboBox* cboS = nullptr;
    TKqEditEx* eKINGAKU = nullptr;
    QPushButton* bOK = nullptr;
    QPushButton* bCancel = nullptr;

    void FormCreate(); // OnCreate: Dsp_form
    void Dsp_form();
    int ShowModal(); // QDialog::exec

    // The HTTP client kept with the dialog (tests may lower its read time-out).
    TIdHTTP& IdHTTP1();

public slots:
    void bOKClick();
    void bCancelClick();

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;

private:
    // How a fetch ended: with the page's body, with a failure, or abandoned
    // (Cancel, the dialog closed or destroyed, the program ending: every
    // event loop ended) with nothing to show.
    enum class TFetchEnd { Done, Failed, Abandoned };
    // The GET of Address on a worker thread, the GUI thread's event loop
    // running until it reports; never returns with the worker running.
    TFetchEnd Fetch(const std::string& Address, std::string& Body);
    // Ends a running fetch as soon as the worker can see it.
    void AbortFetch();

    TSiteConfig FSite;
    std::unique_ptr<TIdHTTP> FIdHTTP1;
    struct TFetch;
    std::unique_ptr<TFetch> FFetch; // while a fetch runs
};

extern TfrmSub1* frmSub1;
