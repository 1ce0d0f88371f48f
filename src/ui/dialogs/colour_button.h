#pragma once
// A button that shows a colour swatch and opens the colour chooser. Values
// are the options' 0x00BBGGRR form.

#include <QPushButton>

#include <cstdint>

namespace sx::ui {

QColor colourFromOption(std::int32_t value);
std::int32_t optionFromColour(const QColor& colour);

class ColourButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColourButton(QWidget* parent = nullptr);
    void setColour(std::int32_t value);
    [[nodiscard]] std::int32_t colour() const { return value_; }

signals:
    void colourChosen(std::int32_t value);

private:
    void choose();
    void updateSwatch();

    std::int32_t value_ = 0;
};

} // namespace sx::ui
