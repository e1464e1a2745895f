// The reservation list: its rows, the list file "item.lst", the list
// commands and the sort by column.
#include "client/main.h"

#include "controls/KqEditEx.h"
#include "editor/sub1.h"
#include "platform/datetime.h"
#include "platform/filewriter.h"
#include "platform/forms.h"
#include "platform/savefile.h"
#include "platform/shell.h"
#include "platform/sjis.h"
#include "platform/sysutils.h"
#include "textutil/jconvert.h"
#include "textutil/jstrm.h"
#include "textutil/listfile.h"
#include "textutil/toolstd.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QFile>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

const std::string ItemPageMarker = QToSjis(QStringLiteral("オークションID"));
const char* const ListFileName = "item.lst";

namespace {
// The row's bytes are kept with the item, so a value goes back to the file
// exactly as it came, whatever the widget shows.
const int BytesRole = Qt::UserRole;

const std::string PleaseShowAuctionPage = QToSjis(QStringLiteral("オークションページを表示してください."));

QString CaptionAdd()
{
    return QStringLiteral("新規追加");
}
QString CaptionEdit()
{
    return QStringLiteral("修正");
}

// The value a sort by Column (1 the title, 2 to 6 the sub-items; negative
// descending) compares.
std::string SortValue(QTreeWidgetItem* Item, int Column)
{
    const QByteArray B = Item->data(std::abs(Column) - 1, BytesRole).toByteArray();
    return std::string(B.constData(), static_cast<std::size_t>(B.size()));
}

// A comparison's result in the direction of the sort column.
int Directed(int Column, int Compare)
{
    return Column < 0 ? -Compare : Compare;
}

} // namespace

std::string TfrmMain::RowValue(int Row, int Index) const
{
    const QTreeWidgetItem* Item = LvItemitiran->topLevelItem(Row);
    if (!Item || Index < 0 || Index >= ColCount)
        return {};
    const QByteArray B = Item->data(Index, BytesRole).toByteArray();
    return std::string(B.constData(), static_cast<std::size_t>(B.size()));
}

namespace {
// Far above any real item title, and short enough that the list repaints
// at once however long a title a page or a hand-edited file gives.
const std::size_t MaxTitleBytes = 1024;

// Far above any real list: the file is read no further.
const qint64 MaxListBytes = 16 * 1024 * 1024;

// A row of the list. It keeps its line of the list file, built at the first
// save after a change of its values, so a save of a long list costs the
// window's thread little more than joining the lines (it is made the moment
// the bid form has left).
// Every row of the list is one (NewRowItem makes them all).
struct TRowItem : QTreeWidgetItem {
    std::string Line; // with its line break; empty until built

    const std::string& FileLine()
    {
        if (Line.empty()) {
            TListRow Row;
            for (int C = 0; C < ColCount; ++C) {
                const QByteArray B = data(C, BytesRole).toByteArray();
                Row[static_cast<std::size_t>(C)].assign(B.constData(), static_cast<std::size_t>(B.size()));
            }
            Line = ListLine(Row) + "\r\n";
        }
        return Line;
    }
};

// Every value entering a row, from the editor, the monitor or the list
// file, passes here and is kept as the list file gives it back (ListValue),
// a title cut to its limit. False when the value was changed on the way.
bool SetItemBytes(QTreeWidgetItem* Item, int Index, const std::string& Value)
{
    if (!Item || Index < 0 || Index >= ColCount)
        return true;
    static_cast<TRowItem*>(Item)->Line.clear(); // every row is one
    std::string Kept = ListValue(Value);
    if (Index == ColTitle)
        Kept = JLeft(Kept, MaxTitleBytes);
    Item->setData(Index, BytesRole, QByteArray(Kept.data(), static_cast<int>(Kept.size())));
    Item->setText(Index, SjisToQ(Kept));
    return Kept == Value;
}

// A row with empty values, not in the list yet; its columns take their
// alignment from the header.
QTreeWidgetItem* NewRowItem(const QTreeWidget* List)
{
    auto* Item = new TRowItem;
    Item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    for (int C = 0; C < ColCount; ++C)
        Item->setTextAlignment(C, List->headerItem()->textAlignment(C));
    return Item;
}
} // namespace

void TfrmMain::SetRowValue(int Row, int Index, const std::string& Value)
{
    SetItemBytes(LvItemitiran->topLevelItem(Row), Index, Value);
}

int TfrmMain::AddRow()
{
    LvItemitiran->addTopLevelItem(NewRowItem(LvItemitiran));
    return LvItemitiran->topLevelItemCount() - 1;
}

int TfrmMain::FirstSelectedRow() const
{
    const int Count = LvItemitiran->topLevelItemCount();
    for (int R = 0; R < Count; ++R)
        if (LvItemitiran->topLevelItem(R)->isSelected())
            return R;
    return -1;
}

quint64 TfrmMain::QueueListSave(bool Waited)
{
    const int Count = LvItemitiran->topLevelItemCount();
    std::string Data;
    for (int R = 0; R < Count; ++R)
        Data += static_cast<TRowItem*>(LvItemitiran->topLevelItem(R))->FileLine();
    // A list file that could not be read whole at start is kept beside it
    // under a free name before the first save, so its reservations are not
    // lost; the file itself stays in place until the new list replaces it.
    // Replaced whole, so a failed save leaves the previous list.
    const QString Aside = FListUnread ? QStringLiteral(".unread") : QString();
    FListUnread = false;
    return FListWriter->Save(std::move(Data), Waited, Aside);
}

void TfrmMain::SaveList()
{
    const quint64 Number = QueueListSave(true);
    std::string Error;
    if (!FListWriter->Wait(Number, ListSaveWaitMs, Error))
        throw EInOutError(Error);
}

void TfrmMain::SaveListQuietly()
{
    QueueListSave(false);
}

void TfrmMain::ListWritten(bool Ok, const QByteArray& Message, bool Waited)
{
    if (Ok) {
        FSaveFailing = false;
        return;
    }
    // A save someone waits for is reported by its caller; one nobody waits
    // for (the monitor's) is shown here, once until a save succeeds. This
    // runs from the main loop (a queued signal), so the box holds no step of
    // the monitor, whose steps go on inside it.
    const bool Shown = FSaveFailing;
    FSaveFailing = true;
    if (!Waited && !Shown)
        Application().ShowException(
            EInOutError(std::string(Message.constData(), static_cast<std::size_t>(Message.size()))));
}

void TfrmMain::Losdlist()
{
    QFile F(QString::fromLatin1(ListFileName));
    if (!F.exists())
        return;
    if (!F.open(QIODevice::ReadOnly)) {
        FListUnread = true;
        throw EInOutError(CannotOpenMessage(QString::fromLatin1(ListFileName)));
    }
    QByteArray Bytes = F.read(MaxListBytes + 1);
    if (F.error() != QFileDevice::NoError) {
        FListUnread = true;
        throw EInOutError(CannotOpenMessage(QString::fromLatin1(ListFileName)));
    }
    bool Dropped = false;
    if (Bytes.size() > MaxListBytes) {
        // The rows that end within the limit are loaded.
        Dropped = true;
        Bytes.truncate(static_cast<int>(MaxListBytes));
        Bytes.truncate(std::max(Bytes.lastIndexOf('\n'), Bytes.lastIndexOf('\r')) + 1);
    }
    const std::vector<TListRow> Rows
        = ReadListFile(std::string(Bytes.constData(), static_cast<std::size_t>(Bytes.size())), Dropped);
    // The rows are filled before they enter the list, and enter it together:
    // the view hears of one insertion, not of each row and value.
    QList<QTreeWidgetItem*> Items;
    Items.reserve(static_cast<int>(Rows.size()));
    for (const TListRow& Values : Rows) {
        QTreeWidgetItem* Item = NewRowItem(LvItemitiran);
        for (int C = 0; C < ColCount; ++C)
            Dropped = !SetItemBytes(Item, C, Values[static_cast<std::size_t>(C)]) || Dropped;
        Items.append(Item);
    }
    LvItemitiran->clear();
    LvItemitiran->addTopLevelItems(Items);
    // What the list did not take as the file holds it (bytes after a NUL or
    // beyond the size limit, rows beyond the row bound, fields after the
    // sixth, a title beyond its limit, a value the file would not give back)
    // would be lost by the next save: the file is kept aside as an
    // unreadable one is.
    FListUnread = Dropped;
}

void TfrmMain::bDeleteClick()
{
    // Rows keep their positions while the monitor runs (the button is
    // disabled then; this covers a call from elsewhere).
    if (MonitorFlag)
        return;
    for (int R = FirstSelectedRow(); R >= 0; R = FirstSelectedRow())
        delete LvItemitiran->takeTopLevelItem(R);
    SaveList();
}

void TfrmMain::bAddClick()
{
    frmSub1->EditMode = 1;
    frmSub1->setWindowTitle(CaptionAdd());
    frmSub1->Dsp_form();
    frmSub1->ShowModal();
    SaveList();
}

void TfrmMain::bVAddClick()
{
    // The address box only has to name the auction host: the page's marker
    // decides, and the editor judges the address again (see NamesAuctionHost).
    if (!FSite.NamesAuctionHost(QToSjis(eURL->text()))) {
        ShowMessage(PleaseShowAuctionPage);
        return;
    }
    std::string Source;
    GetSource(Source);
    const std::string Text = EucToSjis(Source);
    if (!Contains(Text, ItemPageMarker)) {
        ShowMessage(PleaseShowAuctionPage);
        return;
    }
    frmSub1->EditMode = 1;
    frmSub1->setWindowTitle(CaptionAdd());
    frmSub1->Dsp_form();
    frmSub1->eURL->setText(eURL->text());
    frmSub1->ShowModal();
    SaveList();
}

void TfrmMain::bEditClick()
{
    const int R = FirstSelectedRow();
    if (R < 0)
        return;
    frmSub1->EditMode = 2;
    frmSub1->setWindowTitle(CaptionEdit());
    frmSub1->eURL->setText(SjisToQ(RowValue(R, ColAddress)));

    int Year, Month, Day, Hour, Minute, Second, MSec;
    DecodeDateTime(StrToDate(RowValue(R, ColDate)), Year, Month, Day, Hour, Minute, Second, MSec);
    frmSub1->dtpBiddate->setDate(QDate(Year, Month, Day));

    // Hour, minute and second by position; an item equal to that text is
    // selected, else the list keeps its selection.
    const std::string Time = RowValue(R, ColTime);
    const auto TextAt
        = [&Time](std::size_t From) { return From < Time.size() ? Time.substr(From, 2) : std::string(); };
    const struct {
        QComboBox* Box;
        std::string Text;
    } Lists[] = { { frmSub1->cboH, TextAt(0) }, { frmSub1->cboN, TextAt(3) }, { frmSub1->cboS, TextAt(6) } };
    for (const auto& P : Lists) {
        for (int I = 0; I < P.Box->count(); ++I) {
            if (QToSjis(P.Box->itemText(I)) == P.Text) {
                P.Box->setCurrentIndex(I);
                break;
            }
        }
    }
    frmSub1->eKINGAKU->setText(SjisToQ(RowValue(R, ColAmount)));
    frmSub1->ShowModal();
    SaveList();
}

void TfrmMain::bViewClick()
{
    const int R = FirstSelectedRow();
    if (R < 0)
        return;
    ShellOpen(FSite.ReferralURL + HTTPEncode(Trim(RowValue(R, ColAddress))));
}

void TfrmMain::LvItemitiranDblClick()
{
    bViewClick();
}

void TfrmMain::LvItemitiranColumnClick(int Column)
{
    // A sort would move rows that the monitor addresses by position.
    if (MonitorFlag)
        return;
    const int C = Column + 1;
    if (C == std::abs(SortColumn))
        SortColumn = -SortColumn;
    else
        SortColumn = C;

    // Each row's value is converted to its sort key once, not at every
    // comparison; keys order as LvItemitiranCompare does.
    struct TKeyed {
        QCollatorSortKey Key;
        QTreeWidgetItem* Item;
    };
    std::vector<TKeyed> Rows;
    std::vector<QTreeWidgetItem*> Selected;
    QTreeWidgetItem* Current = LvItemitiran->currentItem();
    const int Count = LvItemitiran->topLevelItemCount();
    Rows.reserve(static_cast<std::size_t>(Count));
    for (int R = 0; R < Count; ++R) {
        QTreeWidgetItem* Item = LvItemitiran->topLevelItem(R);
        Rows.push_back({ AnsiSortKey(SortValue(Item, SortColumn)), Item });
        if (Item->isSelected())
            Selected.push_back(Item);
    }
    std::stable_sort(Rows.begin(), Rows.end(),
        [this](const TKeyed& A, const TKeyed& B) { return Directed(SortColumn, A.Key.compare(B.Key)) < 0; });
    LvItemitiran->invisibleRootItem()->takeChildren();
    QList<QTreeWidgetItem*> Sorted;
    Sorted.reserve(Count);
    for (const TKeyed& Row : Rows)
        Sorted.append(Row.Item);
    LvItemitiran->addTopLevelItems(Sorted);
    if (Current)
        LvItemitiran->setCurrentItem(Current, 0, QItemSelectionModel::NoUpdate);
    for (QTreeWidgetItem* Item : Selected)
        Item->setSelected(true);
}

int TfrmMain::LvItemitiranCompare(QTreeWidgetItem* Item1, QTreeWidgetItem* Item2) const
{
    if (SortColumn == 0)
        return 0;
    return Directed(SortColumn, AnsiCompareStr(SortValue(Item1, SortColumn), SortValue(Item2, SortColumn)));
}
