// The window that lists what an export loses: every loss with its place,
// Export writes (the default button), Cancel does not.

#include "files/export/export_report.h"
#include "ui/main_window/export_module.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

namespace {

// Each slot builds the dialog from an ExportReport and no parent, then finds its parts by widget
// type and by button text.
class ExportModuleTest : public QObject {
    Q_OBJECT
private slots:
    void listsEveryLossWithItsPlace() {
        sx::ExportReport report;
        report.add({0, 3, 12, 5}, "command 234008 has no counterpart in XM");
        // The same message at the same song, block and track with only another line (20 instead of
        // 12) is folded into the first row. That row ends "(and 1 more line)", so the list has 2
        // rows and not 3.
        report.add({0, 3, 20, 5}, "command 234008 has no counterpart in XM");
        // With only the song given, the row's place reads just "song 0".
        report.add({0, std::nullopt, std::nullopt, std::nullopt},
                   "the echo of effect group \"Lead\"");
        std::unique_ptr<QDialog> dialog(sx::ui::makeExportReportDialog(
            nullptr, report, QStringLiteral("song.xm"), QStringLiteral("XM")));
        auto* list = dialog->findChild<QListWidget*>();
        QVERIFY(list != nullptr);
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->item(0)->text(),
                 QStringLiteral("song 0, block 3, line 12, track 5: command 234008 has no "
                                "counterpart in XM (and 1 more line)"));
        QCOMPARE(list->item(1)->text(),
                 QStringLiteral("song 0: the echo of effect group \"Lead\""));
        // The first QLabel the dialog holds names the file being written.
        QVERIFY(dialog->findChild<QLabel*>()->text().contains(QStringLiteral("song.xm")));
    }

    void exportIsTheDefaultAndCancelWritesNothing() {
        sx::ExportReport report;
        report.add({0, std::nullopt, std::nullopt, std::nullopt}, "the stored MIDI messages");
        // One dialog is built and clicked for each answer, so each button is tried on a fresh
        // dialog.
        for (const bool exporting : {true, false}) {
            std::unique_ptr<QDialog> dialog(sx::ui::makeExportReportDialog(
                nullptr, report, QStringLiteral("song.it"), QStringLiteral("IT")));
            auto* buttons = dialog->findChild<QDialogButtonBox*>();
            QPushButton* exportButton = nullptr;
            // Cancel is a standard button of the box, while Export is looked up by its text among
            // all the box's buttons.
            QPushButton* cancelButton = buttons->button(QDialogButtonBox::Cancel);
            for (QAbstractButton* button : buttons->buttons())
                if (button->text() == QStringLiteral("Export"))
                    exportButton = qobject_cast<QPushButton*>(button);
            QVERIFY(exportButton != nullptr && cancelButton != nullptr);
            QVERIFY(exportButton->isDefault());
            (exporting ? exportButton : cancelButton)->click();
            // Both sides are made int so that QCOMPARE compares one type.
            QCOMPARE(dialog->result(), exporting ? int{QDialog::Accepted} : int{QDialog::Rejected});
        }
    }
};

} // namespace

QTEST_MAIN(ExportModuleTest)
#include "export_module_test.moc"
