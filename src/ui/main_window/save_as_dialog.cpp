/*
 * Shows a non-native save dialog whose name filters double as the save choice, with an extra row
 * for compression and sample packing. choice() maps the selected filter back to its index, and
 * saveOptions() starts from that choice's defaults and then takes the two options from the row.
 */
#include "ui/main_window/save_as_dialog.h"

#include "model/module.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace sx::ui {

namespace {
QString fromStd(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

SaveAsDialog::SaveAsDialog(QWidget* parent, const Module& module, const QString& start)
    : QFileDialog(parent, QStringLiteral("Save Module As"), start) {
    // A module of two or more songs gets the first four entries of kSaveFilters, any other module
    // the first two. filters_ keeps them in order, so a filter's index in it is its SaveChoice
    // value.
    for (std::size_t i = 0; i < (module.songCount() >= 2 ? 4u : 2u); ++i)
        filters_ << fromStd(kSaveFilters[i]);
    setNameFilters(filters_);
    setAcceptMode(QFileDialog::AcceptSave);
    setDefaultSuffix(QStringLiteral("srx"));
    setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    compress_ = new QCheckBox(QStringLiteral("Compress file"), this);
    packing_ = new QComboBox(this);
    for (const std::string_view name : kSamplePackings)
        packing_->addItem(fromStd(name));
    // Only Qt's widget dialog has a grid layout. With any other layout the options row is not
    // added.
    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QStringLiteral("Options:"), this), row, 0);
        grid->addWidget(compress_, row, 1);
        grid->addWidget(packing_, row, 2);
    }
}

SaveChoice SaveAsDialog::choice() const {
    // indexOf gives -1 for a filter not in filters_, and the clamp turns that into the first
    // choice.
    return static_cast<SaveChoice>(std::max<qsizetype>(0, filters_.indexOf(selectedNameFilter())));
}

SaveOptions SaveAsDialog::saveOptions() const {
    SaveOptions save = saveOptionsFor(choice());
    save.compress = compress_->isChecked();
    save.samplePacking = packing_->currentIndex();
    return save;
}

} // namespace sx::ui
