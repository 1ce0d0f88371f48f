#pragma once
// An ordered list that owns its elements. Removing an element destroys it.
// get() past the end gives null; insert past the end appends.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sx {

template <typename T> class OwnedList {
public:
    [[nodiscard]] std::size_t count() const { return items_.size(); }
    [[nodiscard]] bool empty() const { return items_.empty(); }

    [[nodiscard]] T* get(std::size_t index) const {
        return index < items_.size() ? items_[index].get() : nullptr;
    }

    T& append(std::unique_ptr<T> item) {
        items_.push_back(std::move(item));
        return *items_.back();
    }

    T& insert(std::unique_ptr<T> item, std::size_t index) {
        if (index >= items_.size()) return append(std::move(item));
        auto at =
            items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
        return **at;
    }

    // Destroys the element at index; returns false when there is none.
    bool remove(std::size_t index) {
        if (index >= items_.size()) return false;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        return true;
    }

    bool remove(const T* item) {
        const auto index = indexOf(item);
        return index && remove(*index);
    }

    // Takes the element out of the list without destroying it.
    std::unique_ptr<T> release(std::size_t index) {
        if (index >= items_.size()) return nullptr;
        auto item = std::move(items_[index]);
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
        return item;
    }

    [[nodiscard]] std::optional<std::size_t> indexOf(const T* item) const {
        for (std::size_t i = 0; i < items_.size(); ++i)
            if (items_[i].get() == item) return i;
        return std::nullopt;
    }

    void clear() { items_.clear(); }
    void swap(OwnedList& other) noexcept { items_.swap(other.items_); }
    // Puts `item` at index and hands back what was there (null past the end).
    std::unique_ptr<T> exchange(std::size_t index, std::unique_ptr<T> item) {
        if (index >= items_.size()) return item;
        return std::exchange(items_[index], std::move(item));
    }

    // Iteration yields references to the elements.
    class Iterator {
    public:
        using Base = typename std::vector<std::unique_ptr<T>>::const_iterator;
        explicit Iterator(Base base) : base_(base) {}
        T& operator*() const { return **base_; }
        T* operator->() const { return base_->get(); }
        Iterator& operator++() {
            ++base_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return base_ == other.base_; }

    private:
        Base base_;
    };
    [[nodiscard]] Iterator begin() const { return Iterator(items_.cbegin()); }
    [[nodiscard]] Iterator end() const { return Iterator(items_.cend()); }

private:
    std::vector<std::unique_ptr<T>> items_;
};

} // namespace sx
