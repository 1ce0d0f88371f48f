#pragma once
// Several operations done as one step: applied in order, reverted in the
// opposite order. The compound holds the audio lock only when every part
// wants it; otherwise each part takes its own locks. When a part throws,
// the parts already done are undone (in the opposite order) before the
// error goes on, so that a failed step leaves the module as it was.

#include "edit/edit_operation.h"

#include <memory>
#include <string>
#include <vector>

namespace sx {

class CompoundEdit final : public EditOperation {
public:
    explicit CompoundEdit(std::string name) : name_(std::move(name)) {}

    // Null parts are skipped.
    void add(std::unique_ptr<EditOperation> part);
    [[nodiscard]] bool empty() const { return parts_.empty(); }

    [[nodiscard]] std::string_view name() const override { return name_; }
    [[nodiscard]] EditLockScope lockScope() const override;
    [[nodiscard]] bool changesModule() const override;
    void apply(Module& module) override;
    void revert(Module& module) override;
    void settle(Module& module) override;
    [[nodiscard]] std::size_t memoryCost() const override;

private:
    void run(EditOperation& part, Module& module, bool forwards);

    std::string name_;
    std::vector<std::unique_ptr<EditOperation>> parts_;
};

} // namespace sx
