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
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

class TControl;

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

// The object a layout is read into (a form): the component references and handlers it publishes by
// name. Each reference brings the maker of its class, so a layout can create exactly the kinds of
// control that its root has fields for, and no list of kinds is kept anywhere.
class TLayoutRoot {
public:
    using TMaker = TControl* (*)(TComponent* Owner);

    // The maker of the class of that name; null when no published reference is of that class.
    TMaker FindClass(const std::string& ClassName) const;
    bool HasComponentReference(const std::string& Name) const { return FReferences.count(Name) != 0; }
    // Points the reference of that name at Component: false when there is none, or it is of another kind.
    bool SetComponentReference(const std::string& Name, TComponent* Component);
    const TNotifyEvent* FindNotifyHandler(const std::string& Name) const;
    const TCloseQueryEvent* FindCloseQueryHandler(const std::string& Name) const;

protected:
    TLayoutRoot() = default;
    ~TLayoutRoot() = default;
    TLayoutRoot(const TLayoutRoot&) = delete;
    TLayoutRoot& operator=(const TLayoutRoot&) = delete;

    // A component reference that the reader sets when it creates the component of that name. Its class
    // becomes one the layout may create, under T::ClassName(): every class that a layout may name
    // declares its own.
    template <typename T> void PublishComponent(const std::string& Name, T*& Field) {
        FClasses[T::ClassName()] = [](TComponent* Owner) -> TControl* { return new T(Owner); };
        FReferences[Name] = [&Field](TComponent* c) {
            T* typed = dynamic_cast<T*>(c);
            if (typed != nullptr) Field = typed;
            return typed != nullptr;
        };
    }
    void PublishHandler(const std::string& Name, TNotifyEvent Handler) {
        FNotifyHandlers[Name] = std::move(Handler);
    }
    void PublishHandler(const std::string& Name, TCloseQueryEvent Handler) {
        FCloseQueryHandlers[Name] = std::move(Handler);
    }

private:
    std::map<std::string, TMaker> FClasses;
    std::map<std::string, std::function<bool(TComponent*)>> FReferences;
    std::map<std::string, TNotifyEvent> FNotifyHandlers;
    std::map<std::string, TCloseQueryEvent> FCloseQueryHandlers;
};

// What a control asks of the reader while it takes its settings: the value in the kind the setting
// needs, the root's handlers by name. Each throws ELayoutError naming the setting when the value does
// not fit. The controls walk the layout themselves (TControl::ReadObject) and tell the reader where
// they are, for its messages.
class TLayoutReader {
public:
    // Owner owns every control the layout creates (the form that is also the root).
    TLayoutReader(TLayoutRoot& Root, TComponent* Owner) : FRoot(Root), FOwner(Owner) {}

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
    // The root's published handler of that name, of the event's kind.
    TNotifyEvent NotifyHandler(const TLayoutValue& Value) const;
    TCloseQueryEvent CloseQueryHandler(const TLayoutValue& Value) const;

    [[noreturn]] void Fail(const std::string& What) const;

    // Where the reader is, for its messages: the object, and the setting of it being read (null between
    // settings).
    void SetPlace(const TLayoutObject* Object, const TLayoutProperty* Property = nullptr) {
        FObject = Object;
        FProperty = Property;
    }
    // Creates a control of the class that Object names, owned by the owner; an unknown class is an error.
    TControl* CreateComponent(const TLayoutObject& Object);
    // Sets the root's reference of that name to the created component; a name with no reference, and a
    // reference of another kind, are errors.
    void SetComponentReference(const std::string& Name, TComponent* Component);

private:
    static std::string Describe(const TLayoutValue& Value);

    TLayoutRoot& FRoot;
    TComponent* FOwner;
    const TLayoutObject* FObject = nullptr;
    const TLayoutProperty* FProperty = nullptr;
};
