#pragma once
// "Save Module As": our own file dialog, so that it can carry the file's
// options, compression and sample packing. The file layer asks before
// overwriting.

#include "shell/module_saving.h"

#include <QFileDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;

namespace sx {
class Module;
}

namespace sx::ui {

class SaveAsDialog final : public QFileDialog {
public:
    // Offers the current-song choices only for a module of two or more songs.
    SaveAsDialog(QWidget* parent, const Module& module, const QString& start);

    [[nodiscard]] SaveChoice choice() const;
    [[nodiscard]] SaveOptions saveOptions() const;

private:
    QStringList filters_;
    QCheckBox* compress_ = nullptr;
    QComboBox* packing_ = nullptr;
};

} // namespace sx::ui
