// The task dialogs driven as a user drives them: the wizard's pages and navigation, the
// single-page dialogs, the event and action dialogs, the URL composer and the bound pages.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTimeEdit>
#include <QTreeWidget>

#include "core/action_line.h"
#include "core/event_table.h"
#include "shell/program/url_history_file.h"
#include "shell/task_dialog/action_dialog.h"
#include "shell/task_dialog/compose_url_dialog.h"
#include "shell/task_dialog/download_page.h"
#include "shell/task_dialog/event_dialog.h"
#include "shell/task_dialog/events_page.h"
#include "shell/task_dialog/schedule_page.h"
#include "shell/task_dialog/task_dialog.h"
#include "shell/task_dialog/url_page.h"
#include "shell/task_dialog/wizard_pages.h"
#include "shell/widgets/bound_page.h"
#include "tests/shell/shell_fixture.h"

namespace tellweir::testing {
namespace {

class TaskDialogTest : public ShellTest {
  protected:
    // The wizard, shown, on its first page.
    std::unique_ptr<CTaskDialog> Wizard() {
        auto dialog = std::make_unique<CTaskDialog>(nullptr, QString(), port_);
        dialog->show();
        return dialog;
    }
    static QString PageName(const CTaskDialog& dialog) { return dialog.CurrentPage()->PageName(); }
    // Clicks a check box or radio button on its text (a button stretched by its layout takes no
    // click far right of it).
    static void ClickButton(QAbstractButton* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    static void ClickNext(CTaskDialog& dialog) {
        QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
    }
    static void ClickBack(CTaskDialog& dialog) {
        QTest::mouseClick(dialog.BackButton(), Qt::LeftButton);
    }
    static CUrlPage* UrlPage(const CTaskDialog& dialog) {
        return static_cast<CUrlPage*>(dialog.Page("url"));
    }
    static CEventsPage* EventsPage(const CTaskDialog& dialog) {
        return static_cast<CEventsPage*>(dialog.Page("events"));
    }
    // Types `text` over the URL edit's text; the completion popup is closed again.
    static void TypeUrl(CTaskDialog& dialog, const QString& text) {
        QLineEdit* edit = UrlPage(dialog)->UrlEdit();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        if (QCompleter* completer = edit->completer()) completer->popup()->hide();
    }
    // From the first page through the URL page with `uri` to the page named `page`.
    static void WalkTo(CTaskDialog& dialog, const QString& uri, const QString& page) {
        ClickNext(dialog);
        TypeUrl(dialog, uri);
        for (int i = 0; i < 6 && PageName(dialog) != page; ++i)
            ClickNext(dialog);
        ASSERT_EQ(PageName(dialog), page);
    }
};

TEST_F(TaskDialogTest, NullUriSkipsDownloadBothWaysAndOffersTwoEvents) {
    auto dialog = Wizard();
    EXPECT_EQ(PageName(*dialog), "intro");
    EXPECT_FALSE(dialog->BackButton()->isEnabled());
    EXPECT_EQ(dialog->NextButton()->text(), "&Next >");
    ClickNext(*dialog);
    ASSERT_EQ(PageName(*dialog), "url");
    EXPECT_FALSE(dialog->NextButton()->isEnabled()) << "an empty URL cannot be passed";
    TypeUrl(*dialog, "<null");
    EXPECT_EQ(UrlPage(*dialog)->InfoLabel()->text(), "NULL - junk monitor");
    ClickNext(*dialog);
    ASSERT_EQ(PageName(*dialog), "events");
    EXPECT_EQ(EventsPage(*dialog)->RowNames(), QStringList({"First Time", "OK"}));
    EXPECT_FALSE(EventsPage(*dialog)->AddButton()->isEnabled());
    ClickBack(*dialog);
    EXPECT_EQ(PageName(*dialog), "url");
}

TEST_F(TaskDialogTest, WizardResetsEventsWhenTheUrlKindChanges) {
    auto dialog = Wizard();
    WalkTo(*dialog, "http://example.com/dir/index.html", "download");
    EXPECT_TRUE(static_cast<CDownloadPage*>(dialog->Page("download"))
                    ->InfoLabel()
                    ->text()
                    .contains("HTTP HEAD or FTP SIZE/MDTM"));
    ClickNext(*dialog);
    CEventsPage* events = EventsPage(*dialog);
    EXPECT_EQ(events->RowNames(),
              QStringList({"Content Changed", "Error", "First Time", "OK", "UP"}));
    // Removing "OK" survives a trip back while the URL keeps its kind.
    events->List()->topLevelItem(3)->setSelected(true);
    QTest::mouseClick(events->RemoveButton(), Qt::LeftButton);
    ClickBack(*dialog);
    ClickNext(*dialog);
    EXPECT_EQ(events->RowNames(), QStringList({"Content Changed", "Error", "First Time", "UP"}));
    ClickBack(*dialog);
    ClickBack(*dialog);
    TypeUrl(*dialog, QString::fromStdString(dir_.WriteFile("page.txt", "x")));
    ClickNext(*dialog);
    ClickNext(*dialog);
    EXPECT_EQ(events->RowNames(),
              QStringList({"Content Changed", "Error", "First Time", "OK", "UP"}));
    EXPECT_TRUE(dialog->Task()->HasUnsetEvents());
}

TEST_F(TaskDialogTest, SinglePageEventsDialogKeepsTheTable) {
    MonitorTaskPtr task = CMonitorTask::Create();
    task->SetString(task::kUri, "http://example.com/");
    task->SetEventActions(kEventOk, "Beep");
    CTaskDialog dialog(task, "events", port_);
    dialog.show();
    EXPECT_EQ(EventsPage(dialog)->RowNames(), QStringList({"OK"}));
    EXPECT_EQ(dialog.NextButton()->text(), "OK");
    EXPECT_EQ(dialog.BackButton(), nullptr);
    EXPECT_EQ(dialog.Page("url"), nullptr);
}

TEST_F(TaskDialogTest, NamePageDefaultsFromTheUrlAndRefusesBlanks) {
    const struct {
        const char* uri;
        const char* name;
    } cases[] = {{"http://example.com/dir/index.html", "index.html"},
                 {"http://example.com/dir/", "http://example.com/dir/"}};
    for (const auto& c : cases) {
        auto dialog = Wizard();
        WalkTo(*dialog, c.uri, "name");
        QLineEdit* name = static_cast<CNamePage*>(dialog->Page("name"))->NameEdit();
        EXPECT_EQ(name->text(), c.name);
        name->selectAll();
        QTest::keyClick(name, Qt::Key_Backspace);
        QTest::keyClicks(name, "   ");
        EXPECT_FALSE(dialog->NextButton()->isEnabled()) << c.uri;
    }
}

TEST_F(TaskDialogTest, ManualTaskFinishesOnTheNamePage) {
    auto dialog = Wizard();
    WalkTo(*dialog, "http://example.com/a", "name");
    EXPECT_EQ(dialog->NextButton()->text(), "&Next >");
    ClickButton(static_cast<CNamePage*>(dialog->Page("name"))->ScheduleButton(2));
    EXPECT_EQ(dialog->NextButton()->text(), "Finish");
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->Task()->Int(task::kSchedule), task::kScheduleManual);
    EXPECT_EQ(dialog->Task()->GetName(), "a");
}

TEST_F(TaskDialogTest, PeriodicScheduleNeedsAWeekday) {
    auto dialog = Wizard();
    WalkTo(*dialog, "http://example.com/a", "schedule");
    auto* page = static_cast<CSchedulePage*>(dialog->Page("schedule"));
    EXPECT_EQ(dialog->NextButton()->text(), "Finish");
    for (int day = 0; day < 7; ++day)
        if (page->DayBox(day)->isChecked()) ClickButton(page->DayBox(day));
    EXPECT_FALSE(dialog->NextButton()->isEnabled());
    ClickButton(page->DayBox(6));  // Sunday
    ClickButton(page->DayBox(0));  // Monday
    // Sunday "1" first, whatever the order of the boxes or of the clicks.
    EXPECT_EQ(dialog->Task()->String(task::kScheduleWeekDays), "12");
    EXPECT_TRUE(dialog->NextButton()->isEnabled());
    for (int day = 1; day < 6; ++day)
        ClickButton(page->DayBox(day));
    // All seven again: every day, stored as a new task stores it.
    EXPECT_EQ(dialog->Task()->String(task::kScheduleWeekDays), "1234567");
}

TEST_F(TaskDialogTest, RepeatValueOutOfRangeIsSaidNotChanged) {
    for (const char* typed : {"0", "5000"}) {
        SCOPED_TRACE(typed);
        MonitorTaskPtr task = CMonitorTask::Create();
        task->SetString(task::kUri, "http://example.com/");
        task->SetInt(task::kSchedule, task::kSchedulePeriodic);
        task->SetInt(task::kScheduleRepeatValue, 7);
        CTaskDialog dialog(task, "schedule", port_);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        auto* page = static_cast<CSchedulePage*>(dialog.Page("schedule"));
        QSpinBox* repeat = page->RepeatBox();
        repeat->setFocus();
        repeat->selectAll();
        QTest::keyClicks(repeat, typed);
        EXPECT_EQ(repeat->cleanText(), typed) << "the box keeps what was typed";
        MessageBoxAnswer ok(QStringLiteral("OK"));
        QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
        EXPECT_TRUE(ok.Answered());
        EXPECT_EQ(ok.Text(), "Please enter an integer between 1 and 1000.");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.focusWidget(), repeat);
        EXPECT_EQ(repeat->cleanText(), typed);
    }
}

TEST_F(TaskDialogTest, SchedulePageStartsAtTheNextMinuteAndKeepsThePickers) {
    MonitorTaskPtr task = CMonitorTask::Create();
    task->SetString(task::kUri, "http://example.com/");
    task->SetTime(task::kNextStartTime, {});
    task->SetString(task::kScheduleRepeatUnit, "fortnights");
    CTaskDialog dialog(task, "schedule", port_);
    dialog.show();
    auto* page = static_cast<CSchedulePage*>(dialog.Page("schedule"));
    EXPECT_TRUE(page->StartOnButton()->isChecked());
    EXPECT_EQ(page->UnitBox()->currentText(), "minutes");
    const QDateTime shown(page->DatePicker()->date(), page->TimePicker()->time());
    EXPECT_EQ(shown.time().second(), 0);
    EXPECT_GT(shown, QDateTime::currentDateTime());
    EXPECT_LE(shown, QDateTime::currentDateTime().addSecs(61));
    page->UnitBox()->setCurrentText("hours");
    page->DatePicker()->setDate(QDate(2030, 5, 6));
    QTest::mouseClick(dialog.NextButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(task->String(task::kScheduleRepeatUnit), "hours");
    EXPECT_EQ(
        task->GetTime(task::kNextStartTime).Format("%Y-%m-%d %H:%M:%S"),
        QDateTime(QDate(2030, 5, 6), shown.time()).toString("yyyy-MM-dd HH:mm:ss").toStdString());
}

// Adds an action through "A&dd action" and the action dialog.
void AddThroughDialog(CEventDialog& dialog, int code) {
    QTimer::singleShot(0, [code] {
        auto* action = qobject_cast<CActionDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(action, nullptr);
        action->ActionBox()->setCurrentIndex(code);
        QTest::keyClick(action, Qt::Key_Return);
    });
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
}

TEST_F(TaskDialogTest, EventDialogKeepsOneBeepAndReplacesNone) {
    CEventDialog dialog({"First Time", "OK"}, "OK", {}, port_);
    dialog.show();
    EXPECT_EQ(dialog.Event(), "OK");
    EXPECT_EQ(dialog.Lines(), QStringList({"None"}));
    AddThroughDialog(dialog, kActionBeep);
    AddThroughDialog(dialog, kActionBeep);
    EXPECT_EQ(dialog.Lines(), QStringList({"Beep "}));
    CEventDialog prompt({"OK"}, QString(), {"None"}, port_);
    prompt.show();
    AddThroughDialog(prompt, kActionPrompt);
    EXPECT_EQ(prompt.Lines(), QStringList({"Prompt "}));
}

TEST_F(TaskDialogTest, EventDialogTidiesItsList) {
    const struct {
        QStringList lines;
        QString added;
        QStringList expected;
    } cases[] = {
        {{"Play Sound /a.wav"}, "Play Sound /b.wav", {"Play Sound /a.wav", "Play Sound /b.wav"}},
        {{"Prompt one", "Save queue"}, "Save queue", {"Prompt one", "Save queue"}},
        {{"Prompt one"}, "Prompt two", {"Prompt one"}},
        {{"None", "None"}, "None", {"None"}},
    };
    for (const auto& c : cases) {
        CEventDialog dialog({"OK"}, "OK", c.lines, port_);
        dialog.AddLine(c.added);
        EXPECT_EQ(dialog.Lines(), c.expected) << c.added.toStdString();
    }
    CEventDialog none({}, QString(), {"Beep"}, port_);
    EXPECT_FALSE(none.OkButton()->isEnabled()) << "no event offered";
}

TEST_F(TaskDialogTest, ActionDialogEnablesByCode) {
    CActionDialog dialog(QString(), port_);
    for (int code = 0; code < kActionCount; ++code) {
        dialog.ActionBox()->setCurrentIndex(code);
        EXPECT_EQ(dialog.ParametersEdit()->isEnabled(), code >= 1 && code <= 6) << code;
        EXPECT_EQ(dialog.BrowseButton()->isEnabled(), code >= 4 && code <= 6) << code;
        EXPECT_EQ(dialog.TestButton()->isEnabled(), code <= 6) << code;
    }
}

TEST_F(TaskDialogTest, ActionDialogAsksAboutAMissingFile) {
    CActionDialog sound("Play Sound /no/such.wav", port_);
    sound.show();
    {
        MessageBoxAnswer no(QStringLiteral("No"));
        QTest::keyClick(&sound, Qt::Key_Return);
        EXPECT_EQ(no.Text(), "Local file \"/no/such.wav\" does not exist. Is it OK?");
        EXPECT_TRUE(sound.isVisible());
    }
    {
        MessageBoxAnswer yes(QStringLiteral("Yes"));
        QTest::keyClick(&sound, Qt::Key_Return);
        EXPECT_TRUE(yes.Answered());
    }
    EXPECT_EQ(sound.result(), QDialog::Accepted);
    EXPECT_EQ(sound.Line(), "Play Sound /no/such.wav");

    CActionDialog link("Open in Shell", port_);
    link.show();
    link.ParametersEdit()->setPlainText("  http://example.com/\nmore  ");
    MessageBoxAnswer none(QStringLiteral("Yes"));
    QTest::keyClick(&link, Qt::Key_Return);
    EXPECT_FALSE(none.Answered()) << "a URL is not asked about";
    EXPECT_EQ(link.Line(), "Open in Shell http://example.com/ more");
}

TEST_F(TaskDialogTest, TestActionShowsTheLastLogLineWithoutBlocking) {
    CActionDialog dialog("Create Process", port_);
    dialog.show();
    MessageBoxAnswer yes(QStringLiteral("Yes"));
    MessageBoxAnswer ok(QStringLiteral("OK"));
    QTest::mouseClick(dialog.TestButton(), Qt::LeftButton);
    EXPECT_TRUE(yes.Answered());
    ASSERT_TRUE(WaitFor([&] { return ok.Answered(); }));
    EXPECT_EQ(ok.Text(), "Action test results:\nEmpty process name.");
    EXPECT_TRUE(WaitFor([&] { return dialog.TestButton()->isEnabled(); }));
}

TEST_F(TaskDialogTest, BoundPageExchangesEveryKindAndChecksRanges) {
    CPropertySet set;
    CBoundPage page("test", &set);
    auto* check = new QCheckBox(&page);
    auto* combo = new QComboBox(&page);
    combo->addItems({"a", "b", "c"});
    auto* text = new QLineEdit(&page);
    auto* number = new QLineEdit(&page);
    auto* first = new QRadioButton(&page);
    auto* second = new QRadioButton(&page);
    page.BindCheck(check, 1);
    page.BindComboIndex(combo, 2);
    page.BindText(text, 3, true);
    page.BindInt(number, 4, 1, 10);
    page.BindRadio({first, second}, 5);
    set.SetInt(1, 7);  // outside 0..2: shown unchecked
    set.SetInt(2, 2);
    set.SetString(3, "words");
    set.SetInt(4, 9);
    set.SetInt(5, 1);
    QSignalSpy changes(&page, &CBoundPage::changed);
    page.Exchange(false);
    EXPECT_EQ(changes.count(), 0);  // filling the controls is not a change by the user
    EXPECT_EQ(check->checkState(), Qt::Unchecked);
    EXPECT_EQ(combo->currentText(), "c");
    EXPECT_EQ(text->text(), "words");
    EXPECT_EQ(number->text(), "9");
    EXPECT_TRUE(second->isChecked());

    check->setChecked(true);
    combo->setCurrentIndex(0);
    text->setText("  trimmed  ");
    first->setChecked(true);
    number->setText("10");
    EXPECT_EQ(changes.count(), 5);  // one per control, the radio group's turned-off button silent
    ASSERT_TRUE(page.Exchange(true));
    EXPECT_EQ(set.Int(1), 1);
    EXPECT_EQ(set.Int(2), 0);
    EXPECT_EQ(set.String(3), "trimmed");
    EXPECT_EQ(set.Int(4), 10);
    EXPECT_EQ(set.Int(5), 0);

    for (const char* wrong : {"11", "0", "x"}) {
        number->setText(wrong);
        MessageBoxAnswer ok(QStringLiteral("OK"));
        EXPECT_FALSE(page.Exchange(true)) << wrong;
        EXPECT_EQ(ok.Text(), "Please enter an integer between 1 and 10.");
        EXPECT_EQ(set.Int(4), 10) << wrong;
    }
}

TEST_F(TaskDialogTest, ComposeUrlFollowsTheProtocolsPort) {
    const struct {
        int from;
        int port;
        int to;
        int expected;
    } cases[] = {{0, 80, 1, 443}, {0, 8080, 2, 21},   {0, 8000, 1, 443},
                 {1, 443, 0, 80}, {0, 1234, 2, 1234}, {2, 80, 0, 80}};
    for (const auto& c : cases) {
        CComposeUrlDialog dialog{QString()};
        dialog.ProtocolBox()->setCurrentIndex(c.from);
        dialog.PortBox()->setValue(c.port);
        dialog.ProtocolBox()->setCurrentIndex(c.to);
        EXPECT_EQ(dialog.PortBox()->value(), c.expected) << c.from << ":" << c.port;
    }
}

TEST_F(TaskDialogTest, ComposeUrlBuildsTheUrl) {
    CComposeUrlDialog empty("not a url");
    EXPECT_EQ(empty.ProtocolBox()->currentText(), "HTTP");
    EXPECT_EQ(empty.PortBox()->value(), 80);
    EXPECT_FALSE(empty.OkButton()->isEnabled());
    EXPECT_FALSE(empty.UserEdit()->isEnabled());

    CComposeUrlDialog dialog("ftp://bob:secret@files.example.com:2121/pub/");
    EXPECT_EQ(dialog.ProtocolBox()->currentText(), "FTP");
    EXPECT_TRUE(dialog.AuthBox()->isChecked());
    EXPECT_EQ(dialog.UserEdit()->text(), "bob");
    EXPECT_EQ(dialog.Url(), "ftp://bob:secret@files.example.com:2121/pub/");
    dialog.UserEdit()->setText("  ");
    EXPECT_FALSE(dialog.OkButton()->isEnabled()) << "authentication needs a user";
    dialog.HostEdit()->setText("  WWW.Example.COM ");
    dialog.AuthBox()->setChecked(false);
    EXPECT_TRUE(dialog.OkButton()->isEnabled());
    EXPECT_EQ(dialog.Url(), "ftp://www.example.com:2121/pub/");
}

TEST_F(TaskDialogTest, UrlAndDownloadTextsDescribeTheUri) {
    const QString file = QString::fromStdString(dir_.WriteFile("there.txt", "x"));
    const QString folder = QFileInfo(file).absolutePath();
    const QString next = "\r\n\r\nClick Next to continue.";
    const struct {
        QString uri;
        QString text;
        bool error;
    } cases[] = {
        {"", "URL is empty!", true},
        {"<null 1", "NULL - junk monitor", false},
        {file, "Existing local file" + next, false},
        {folder, "Existing local folder" + next, false},
        {file + ".gone", "Unknown local file or folder" + next, false},
        {"http://Example.com",
         "URL protocol: HTTP\r\nHost: example.com\r\nPort: 80\r\nPath: /" + next, false},
        {"ftp://h:2121/pub/a", "URL protocol: FTP\r\nHost: h\r\nPort: 2121\r\nPath: /pub/a" + next,
         false},
        {"example.com/page", "Invalid URL format!", true},
    };
    for (const auto& c : cases) {
        bool error = !c.error;
        EXPECT_EQ(UrlInfoText(c.uri, error), c.text) << c.uri.toStdString();
        EXPECT_EQ(error, c.error) << c.uri.toStdString();
    }
    EXPECT_EQ(DownloadInfoText("<null", 1), next);
    EXPECT_TRUE(DownloadInfoText(file, 1).startsWith("Copy local FILE CONTENT"));
    EXPECT_TRUE(DownloadInfoText("http://h/", 1).contains("HTTP GET or FTP RETR will be used."));
}

TEST_F(TaskDialogTest, BrowseStartsBesideTheUri) {
    const QString file = QString::fromStdString(dir_.WriteFile("pick.txt", "x"));
    const QString folder = QFileInfo(file).absolutePath();
    const struct {
        QString uri;
        QString folder;
        QString name;
    } cases[] = {
        {file, folder, "pick.txt"},
        {" " + folder + "/ ", folder + "/", ""},
        {"http://example.com/a?b=1", "/last", ""},
        {"C:\\data\\report.txt", "/last", "report.txt"},
        {"justaname", "/last", ""},
    };
    for (const auto& c : cases) {
        const BrowseStart start = BrowseStartFor(c.uri, "/last");
        EXPECT_EQ(start.folder, c.folder) << c.uri.toStdString();
        EXPECT_EQ(start.name, c.name) << c.uri.toStdString();
    }
}

TEST_F(TaskDialogTest, UrlHistoryIsWrittenAsItIsRead) {
    CUrlHistory history;
    history.Insert(0, "http://example.com/?a=1&b=\"two\"");
    history.Insert(1, "/srv/<data>");
    history.Insert(2, "ftp://third/");
    const std::string path = dir_ / "History.xml";
    for (const std::size_t limit : {std::size_t{2}, std::size_t{50}}) {
        ASSERT_TRUE(SaveUrlHistory(path, history, limit));
        CUrlHistory read;
        ASSERT_TRUE(ReadHistoryFile(path, read));
        std::vector<std::string> expected = history.Items();
        expected.resize(std::min(limit, expected.size()));
        EXPECT_EQ(read.Items(), expected) << limit;
    }
}

}  // namespace
}  // namespace tellweir::testing
