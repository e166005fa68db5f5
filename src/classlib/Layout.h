// Stored layouts: a form and its controls described as text, in creation order, and the reader that
// builds them. The text is the class library's form description:
//
//   object MainForm: TMainForm        the form: its name and class
//     Caption = ' Test'               a setting: integer, 'string' ('' for a quote), identifier,
//     Font.Height = -11               set [a, b], or binary data {hex digits}; strings may be joined
//     OnCreate = FormCreate           with + and contain #NN character codes; events name a handler
//     object Panel1: TPanel           a control, created in this order, its parent the object around it
//       ...
//     end
//   end
//
// Every kind, setting, component and handler name must be known: anything else is an ELayoutError that
// names the item and its line, never a silent skip.
#pragma once

#include "Classes.h"
#include "Graphics.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class TForm;
class TControl;
class TWinControl;

class ELayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TLayoutValue {
    enum TKind { Integer, String, Identifier, Set, Binary };
    TKind Kind = Integer;
    int64_t Int = 0;
    std::string Text;               // String and Identifier
    std::vector<std::string> Items; // Set
    std::vector<uint8_t> Bytes;     // Binary
    int Line = 0;
};

struct TLayoutProperty {
    std::string Name;
    TLayoutValue Value;
};

struct TLayoutObject {
    std::string Name;
    std::string ClassName;
    std::vector<TLayoutProperty> Properties;
    std::vector<TLayoutObject> Children;
    int Line = 0;
};

// Parses a layout text; a syntax error is an ELayoutError with the line.
TLayoutObject ParseLayout(const std::string& Text);

// What a control asks of the reader while it takes its settings: the value in the kind the setting
// needs, the form's handlers by name. Each throws ELayoutError naming the setting when the value does
// not fit.
class TLayoutReader {
public:
    explicit TLayoutReader(TForm* Root) : FRoot(Root) {}

    int32_t Integer(const TLayoutValue& Value) const;
    bool Boolean(const TLayoutValue& Value) const;
    std::string String(const TLayoutValue& Value) const;
    TColor Color(const TLayoutValue& Value) const;
    uint8_t Charset(const TLayoutValue& Value) const;
    TFontStyles FontStyles(const TLayoutValue& Value) const;
    const std::vector<uint8_t>& Binary(const TLayoutValue& Value) const;
    // One of the named values of an enumeration.
    template <typename E>
    E Enum(const TLayoutValue& Value, std::initializer_list<std::pair<const char*, E>> Names) const {
        if (Value.Kind == TLayoutValue::Identifier)
            for (const auto& n : Names)
                if (Value.Text == n.first) return n.second;
        Fail("'" + Describe(Value) + "' is not a value this setting takes");
    }
    // The form's published handler of that name, of the event's kind.
    TNotifyEvent NotifyHandler(const TLayoutValue& Value) const;
    TCloseQueryEvent CloseQueryHandler(const TLayoutValue& Value) const;

    [[noreturn]] void Fail(const std::string& What) const;

    // Builds the form's controls and settings from the layout (the reader's whole job).
    void Read(const TLayoutObject& Layout);

private:
    void ReadObject(TControl* Control, const TLayoutObject& Object);
    static std::string Describe(const TLayoutValue& Value);

    TForm* FRoot;
    // Where the reader is, for messages: the object and the setting being read.
    const TLayoutObject* FObject = nullptr;
    const TLayoutProperty* FProperty = nullptr;
};
