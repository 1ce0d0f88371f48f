#include "shell/discard_check.h"

#include "app/message_sink.h"
#include "edit/module_editor.h"

namespace sx {

bool confirmDiscard(ModuleEditor& editor) {
    if (!editor.modified()) return true;
    const Message question{std::string(kDiscardQuestion), std::string(kMessageTitle),
                           MessageIcon::Warning, MessageButtons::OkCancel};
    if (messageSink().show(question) != MessageResult::Ok) return false;
    editor.markSaved(); // the module is given up: nothing is left unsaved
    return true;
}

} // namespace sx
