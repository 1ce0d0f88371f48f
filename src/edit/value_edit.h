#pragma once
// An edit of one value of the module (a song's tempo, a track's pan, the
// annotation, ...) through its setter, which clamps and notifies as usual.
// Consecutive edits with the same merge key are one undo step, so that a
// slider dragged through fifty values is undone at once.

#include "edit/edit_operation.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace sx {

template <typename T> class ValueEdit final : public EditOperation {
public:
    using Setter = std::function<void(Module&, const T&)>;

    // `mergeKey` empty: never merged. `scope` Own when the setter calls
    // into the engine (mix settings, song switches).
    ValueEdit(std::string name, Setter setter, T before, T after, std::string mergeKey = {},
              EditLockScope scope = EditLockScope::Audio)
        : name_(std::move(name)), setter_(std::move(setter)), before_(std::move(before)),
          after_(std::move(after)), mergeKey_(std::move(mergeKey)), scope_(scope) {}

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] EditLockScope lockScope() const override { return scope_; }
    void apply(Module& module) override { setter_(module, after_); }
    void revert(Module& module) override { setter_(module, before_); }
    [[nodiscard]] std::size_t memoryCost() const override {
        return sizeof(*this) + name_.size() + mergeKey_.size();
    }
    bool absorb(EditOperation& next) override {
        auto* same = dynamic_cast<ValueEdit*>(&next);
        if (same == nullptr || mergeKey_.empty() || same->mergeKey_ != mergeKey_) return false;
        after_ = same->after_;
        return true;
    }

private:
    std::string name_;
    Setter setter_;
    T before_;
    T after_;
    std::string mergeKey_;
    EditLockScope scope_;
};

// A value edit, or null when the value does not change.
template <typename T>
std::unique_ptr<EditOperation> makeValueEdit(std::string name, typename ValueEdit<T>::Setter setter,
                                             T before, T after, std::string mergeKey = {},
                                             EditLockScope scope = EditLockScope::Audio) {
    if (before == after) return nullptr;
    return std::make_unique<ValueEdit<T>>(std::move(name), std::move(setter), std::move(before),
                                          std::move(after), std::move(mergeKey), scope);
}

} // namespace sx
