// The window's five actions: the four buttons and a click on Label16. Each
// calls the library afresh and writes what it gets into captions of Form1;
// nothing is kept between actions but the bound functions.
//
// They are written once, against what they need of a window: set a label's
// caption, repaint the whole window, bind a library function by name, and
// read 8-bit text in the system's code page.
// Each front end supplies these and calls the actions from its events.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "library_functions.h"

namespace talvex {

// Any function's address, as a loader hands it out.
using FunctionAddress = void (*)();

class ActionWindow {
  public:
    // Sets the caption of the label of that name; the label redraws it.
    virtual void setCaption(std::string_view label, const std::u16string &caption) = 0;
    // Redraws every control of the window before it returns.
    virtual void repaintWhole() = 0;
    // The library "qztalvex", loaded at the first call, and its function of
    // that name. Never returns without it: a missing library or name ends
    // the program with the toolkit's report (or, in tests, throws).
    virtual FunctionAddress bindName(std::string_view name) = 0;
    // Bytes of 8-bit text as the system's code page reads them.
    virtual std::u16string fromCodePage(std::string_view bytes) = 0;

  protected:
    ~ActionWindow() = default;
};

class Actions {
  public:
    // The scratch array read after each processor string call: 255 bytes.
    static constexpr std::size_t kScratchBytes = 255;
    // What is lent to the library: it writes n + 2 bytes for a value of n
    // bytes, n at most 255, so 257 bytes hold whatever it may write.
    static constexpr std::size_t kLentBytes = kScratchBytes + 2;

    explicit Actions(ActionWindow &window) : window_(window) {}
    Actions(const Actions &) = delete;
    Actions &operator=(const Actions &) = delete;

    void memoryFigures();         // Command1, "Get Memory Size"
    void timeRepaint();           // Command2, "Test High timer"
    void systemTimes();           // Command3, "Check System time "
    void processorDescription();  // Command5, "Get CPU information"
    void speedIntoLabel();        // Label16

    // Whether the function has been bound (by an action that called it).
    bool isBound(LibraryFunction function) const {
        return bound_[std::size_t(function)] != nullptr;
    }

  private:
    template <LibraryFunction F, typename... Arguments>
    std::int32_t call(Arguments... arguments);

    ActionWindow &window_;
    std::array<FunctionAddress, kLibraryFunctionNames.size()> bound_{};
};

}  // namespace talvex
