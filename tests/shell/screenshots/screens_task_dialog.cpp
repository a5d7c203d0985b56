// Renders the task dialogs to PNG files: every page of the new-task wizard, the Events & Actions
// and Schedule dialogs, the event and action dialogs and the URL composer.
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>
#include <cstdio>

#include "shell/main_window/main_frame.h"
#include "shell/program/qt_desktop_port.h"
#include "shell/task_dialog/action_dialog.h"
#include "shell/task_dialog/compose_url_dialog.h"
#include "shell/task_dialog/event_dialog.h"
#include "shell/task_dialog/events_page.h"
#include "shell/task_dialog/task_dialog.h"
#include "shell/task_dialog/url_page.h"
#include "tests/shell/screenshots/screens.h"

namespace tellweir {

void RenderTaskDialogScreens(const QString& outFolder, const QString& suffix, CMainFrame& frame,
                             CMonitorEngine&, const MonitorTaskPtr& task) {
    CQtDesktopPort port;  // the dialogs only hand it test runs, and none runs here
    {
        CTaskDialog wizard(nullptr, QString(), port, &frame);
        wizard.show();
        SaveShot(wizard, outFolder, "wizard-intro" + suffix);
        wizard.Next();
        static_cast<CUrlPage*>(wizard.Page("url"))
            ->UrlEdit()
            ->setText(QStringLiteral("https://www.example.com/news/index.html"));
        SaveShot(wizard, outFolder, "wizard-url" + suffix);
        for (const char* page :
             {"wizard-download", "wizard-events", "wizard-name", "wizard-schedule"}) {
            wizard.Next();
            SaveShot(wizard, outFolder, QString::fromLatin1(page) + suffix);
        }
    }
    {
        MonitorTaskPtr copy = task->Clone();
        CTaskDialog events(copy, QStringLiteral("events"), port, &frame);
        events.show();
        SaveShot(events, outFolder, "task-events" + suffix);
        CTaskDialog schedule(copy, QStringLiteral("schedule"), port, &frame);
        schedule.show();
        SaveShot(schedule, outFolder, "task-schedule" + suffix);
    }
    {
        CEventDialog event({QStringLiteral("Content Changed"), QStringLiteral("Not Exists")},
                           QStringLiteral("Content Changed"),
                           {QStringLiteral("Beep Freq=500 Duration=100"),
                            QStringLiteral("Prompt Monitored resource was changed.")},
                           port, &frame);
        event.show();
        event.adjustSize();
        SaveShot(event, outFolder, "event-dialog" + suffix);
        CActionDialog action(QStringLiteral("Create Process /usr/bin/notify-send"), port, &frame);
        action.show();
        action.adjustSize();
        SaveShot(action, outFolder, "action-dialog" + suffix);
        CComposeUrlDialog compose(QStringLiteral("ftp://alice:secret@ftp.example.com:2121/pub/"),
                                  &frame);
        compose.show();
        compose.adjustSize();
        SaveShot(compose, outFolder, "compose-url" + suffix);
    }
}

}  // namespace tellweir
