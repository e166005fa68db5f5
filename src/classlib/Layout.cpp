/*
 * Parses layout text into a tree of TLayoutObject nodes, each with a name, a class, properties and
 * children. TLayoutReader then turns property values into typed values and resolves class makers,
 * handlers and component references through the TLayoutRoot tables. Every failure throws
 * ELayoutError with a line number. The reader's messages also name the object and the property
 * being read.
 */
#include "Layout.h"

#include <cctype>

namespace {

// A hand-written scanner over the layout text: identifiers (with dots), integers, strings, symbols.
class TScanner {
public:
    // Only a reference to Text is held, so the text must outlive the scanner.
    explicit TScanner(const std::string& Text) : FText(Text) {}

    int Line() const { return FLine; }
    [[noreturn]] void Fail(const std::string& What) const {
        throw ELayoutError("layout, line " + std::to_string(FLine) + ": " + What);
    }

    void SkipBlanks() {
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            // Newlines are counted as they are skipped. A comment stops at its '\n', which this
            // loop then counts.
            if (c == '\n') ++FLine;
            if (c == '/' && FPos + 1 < FText.size() && FText[FPos + 1] == '/') {
                while (FPos < FText.size() && FText[FPos] != '\n')
                    ++FPos;
                continue;
            }
            if (!std::isspace(static_cast<unsigned char>(c))) break;
            ++FPos;
        }
    }
    bool AtEnd() {
        SkipBlanks();
        return FPos >= FText.size();
    }
    char Peek() {
        SkipBlanks();
        // Returns '\0' at the end of the text, which matches no token start.
        return FPos < FText.size() ? FText[FPos] : '\0';
    }
    bool Take(char C) {
        if (Peek() != C) return false;
        ++FPos;
        return true;
    }
    void Expect(char C) {
        if (!Take(C)) Fail(std::string("'") + C + "' expected");
    }
    bool PeekIdentifier() {
        const char c = Peek();
        return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
    }
    // Dots are allowed after the first character, so a dotted property name is read as one word.
    std::string Identifier() {
        if (!PeekIdentifier()) Fail("a name expected");
        const size_t start = FPos;
        while (FPos < FText.size() && (std::isalnum(static_cast<unsigned char>(FText[FPos])) ||
                                       FText[FPos] == '_' || FText[FPos] == '.'))
            ++FPos;
        return FText.substr(start, FPos - start);
    }

    TLayoutValue Value() {
        TLayoutValue v;
        // ParseLayout overwrites this line with the line of the property's name.
        v.Line = FLine;
        const char c = Peek();
        if (c == '\'' || c == '#') {
            v.Kind = TLayoutValue::String;
            v.Text = StringParts();
            // Parts joined with '+' form one string: 'ab' + #65 gives "abA".
            while (Take('+'))
                v.Text += StringParts();
        } else if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
            v.Kind = TLayoutValue::Integer;
            v.Int = Integer();
        } else if (c == '[') {
            ++FPos;
            v.Kind = TLayoutValue::Set;
            // An empty set "[]" gives no items.
            if (!Take(']')) {
                do
                    v.Items.push_back(Identifier());
                while (Take(','));
                Expect(']');
            }
        } else if (c == '{') {
            ++FPos;
            v.Kind = TLayoutValue::Binary;
            v.Bytes = HexBytes();
        } else if (PeekIdentifier()) {
            v.Kind = TLayoutValue::Identifier;
            v.Text = Identifier();
        } else {
            Fail("a value expected");
        }
        return v;
    }

private:
    // The caller has already positioned at '-' or a digit. Blanks are not skipped after the '-',
    // so "- 5" fails.
    int64_t Integer() {
        const bool negative = FText[FPos] == '-';
        if (negative) ++FPos;
        if (FPos >= FText.size() || !std::isdigit(static_cast<unsigned char>(FText[FPos])))
            Fail("a number expected");
        int64_t v = 0;
        while (FPos < FText.size() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
            v = v * 10 + (FText[FPos++] - '0');
            // Checking after each digit keeps the value far below the int64 limit;
            // TLayoutReader::Integer narrows it to int32 later.
            if (v > (int64_t(1) << 40)) Fail("number out of range");
        }
        return negative ? -v : v;
    }

    // Quoted runs ('it''s') and character codes (#13#10) written side by side form one string.
    std::string StringParts() {
        std::string s;
        bool any = false;
        for (;;) {
            if (FPos < FText.size() && FText[FPos] == '\'') {
                ++FPos;
                for (;;) {
                    if (FPos >= FText.size() || FText[FPos] == '\n') Fail("unterminated string");
                    if (FText[FPos] == '\'') {
                        if (FPos + 1 < FText.size() && FText[FPos + 1] == '\'') {
                            s += '\'';
                            FPos += 2;
                            continue;
                        }
                        ++FPos;
                        break;
                    }
                    s += FText[FPos++];
                }
            } else if (FPos < FText.size() && FText[FPos] == '#') {
                ++FPos;
                const int64_t code = Integer();
                // Codes are limited to one byte each.
                if (code < 0 || code > 255) Fail("character code out of range");
                s += static_cast<char>(code);
            } else {
                break;
            }
            any = true;
        }
        if (!any) Fail("a string expected");
        return s;
    }

    // Blanks and line breaks may come between any digits. Pairs are read high nibble first: "{4 1
    // ff}" gives 0x41, 0xFF, and an odd digit count fails.
    std::vector<uint8_t> HexBytes() {
        std::vector<uint8_t> bytes;
        int high = -1;
        for (;;) {
            SkipBlanks();
            if (FPos >= FText.size()) Fail("unterminated binary data");
            const char c = FText[FPos++];
            if (c == '}') break;
            int digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else
                Fail("a hex digit expected in binary data");
            if (high < 0) {
                high = digit;
            } else {
                bytes.push_back(static_cast<uint8_t>(high * 16 + digit));
                high = -1;
            }
        }
        if (high >= 0) Fail("binary data with an odd number of hex digits");
        return bytes;
    }

    const std::string& FText;
    size_t FPos = 0;
    int FLine = 1;
};

} // namespace

TLayoutObject ParseLayout(const std::string& Text) {
    TScanner in(Text);
    // Settings and child objects may come in any order; a child starts with 'object'. The stack holds
    // the objects still open, innermost last.
    TLayoutObject root;
    root.Line = in.Line();
    if (in.Identifier() != "object") in.Fail("a layout starts with 'object'");
    root.Name = in.Identifier();
    in.Expect(':');
    root.ClassName = in.Identifier();
    // Each pointer stays valid for as long as its object stays open. A parent's Children vector
    // grows only after the previous child has been closed and popped, so no open object is moved
    // by a reallocation.
    std::vector<TLayoutObject*> stack{&root};
    while (!stack.empty()) {
        // Text that runs out while an object is still open names the innermost one.
        if (in.AtEnd()) in.Fail("'end' expected for " + stack.back()->Name);
        const int line = in.Line();
        const std::string word = in.Identifier();
        if (word == "end") {
            stack.pop_back();
            continue;
        }
        if (word == "object") {
            TLayoutObject child;
            child.Line = line;
            child.Name = in.Identifier();
            in.Expect(':');
            child.ClassName = in.Identifier();
            stack.back()->Children.push_back(std::move(child));
            stack.push_back(&stack.back()->Children.back());
            continue;
        }
        in.Expect('=');
        TLayoutProperty p{word, in.Value()};
        // The value takes the line of the property name, so errors point at the start of the
        // setting.
        p.Value.Line = line;
        stack.back()->Properties.push_back(std::move(p));
    }
    // Anything other than blanks or comments after the root's 'end' is an error.
    if (!in.AtEnd()) in.Fail("text after the layout's last 'end'");
    return root;
}

// Builds the value's text for error messages; sets and binary data appear only as placeholders.
std::string TLayoutReader::Describe(const TLayoutValue& Value) {
    switch (Value.Kind) {
    case TLayoutValue::Integer:
        return std::to_string(Value.Int);
    case TLayoutValue::String:
        return "'" + Value.Text + "'";
    case TLayoutValue::Identifier:
        return Value.Text;
    case TLayoutValue::Set:
        return "[...]";
    default:
        return "{...}";
    }
}

void TLayoutReader::Fail(const std::string& What) const {
    std::string where = "layout";
    // The property's line is preferred over the object's, so the message points at the exact
    // setting being read.
    if (FProperty != nullptr)
        where += ", line " + std::to_string(FProperty->Value.Line);
    else if (FObject != nullptr)
        where += ", line " + std::to_string(FObject->Line);
    if (FObject != nullptr) where += ", " + FObject->Name + " (" + FObject->ClassName + ")";
    if (FProperty != nullptr) where += ", " + FProperty->Name;
    throw ELayoutError(where + ": " + What);
}

int32_t TLayoutReader::Integer(const TLayoutValue& Value) const {
    if (Value.Kind != TLayoutValue::Integer) Fail("a number expected, not " + Describe(Value));
    // The scanner allows values up to about 2^40, so values outside int32 are rejected here.
    if (Value.Int < INT32_MIN || Value.Int > INT32_MAX) Fail("number out of range");
    return int32_t(Value.Int);
}

bool TLayoutReader::Boolean(const TLayoutValue& Value) const {
    // Only the exact spellings True and False are accepted.
    if (Value.Kind == TLayoutValue::Identifier && Value.Text == "True") return true;
    if (Value.Kind == TLayoutValue::Identifier && Value.Text == "False") return false;
    Fail("True or False expected, not " + Describe(Value));
}

std::string TLayoutReader::String(const TLayoutValue& Value) const {
    if (Value.Kind != TLayoutValue::String) Fail("a string expected, not " + Describe(Value));
    return Value.Text;
}

TColor TLayoutReader::Color(const TLayoutValue& Value) const {
    static const std::pair<const char*, TColor> names[] = {
        {"clBlack", clBlack},
        {"clMaroon", clMaroon},
        {"clGreen", clGreen},
        {"clOlive", clOlive},
        {"clSilver", clSilver},
        {"clRed", clRed},
        {"clLime", clLime},
        {"clYellow", clYellow},
        {"clWhite", clWhite},
        {"clWindow", clWindow},
        {"clWindowText", clWindowText},
        {"clBtnFace", clBtnFace},
        {"clBtnShadow", clBtnShadow},
        {"clBtnText", clBtnText},
        {"clBtnHighlight", clBtnHighlight},
        {"cl3DDkShadow", cl3DDkShadow},
        {"cl3DLight", cl3DLight},
    };
    // An integer is taken as the raw colour, so a value with 0xFF in its high byte names a system
    // colour. Negative values fall through and fail.
    if (Value.Kind == TLayoutValue::Integer && Value.Int >= 0 && Value.Int <= 0xFFFFFFFFll)
        return TColor(Value.Int);
    if (Value.Kind == TLayoutValue::Identifier)
        for (const auto& n : names)
            if (Value.Text == n.first) return n.second;
    Fail("'" + Describe(Value) + "' is not a colour");
}

uint8_t TLayoutReader::Charset(const TLayoutValue& Value) const {
    // An integer from 0 to 255 is taken as the charset itself; anything else is looked up by name.
    if (Value.Kind == TLayoutValue::Integer && Value.Int >= 0 && Value.Int <= 255) return uint8_t(Value.Int);
    return Enum<uint8_t>(Value, {{"ANSI_CHARSET", AnsiCharset},
                                 {"DEFAULT_CHARSET", DefaultCharset},
                                 {"RUSSIAN_CHARSET", RussianCharset}});
}

TFontStyles TLayoutReader::FontStyles(const TLayoutValue& Value) const {
    if (Value.Kind != TLayoutValue::Set) Fail("a set of font styles expected, not " + Describe(Value));
    TFontStyles styles = 0;
    for (const std::string& item : Value.Items) {
        TLayoutValue one;
        one.Kind = TLayoutValue::Identifier;
        one.Text = item;
        // Each set item is wrapped as an identifier so Enum can check its name. Repeated items OR
        // in harmlessly, and an empty set gives 0.
        styles |= Enum<TFontStyles>(one, {{"fsBold", fsBold},
                                          {"fsItalic", fsItalic},
                                          {"fsUnderline", fsUnderline},
                                          {"fsStrikeOut", fsStrikeOut}});
    }
    return styles;
}

const std::vector<uint8_t>& TLayoutReader::Binary(const TLayoutValue& Value) const {
    if (Value.Kind != TLayoutValue::Binary) Fail("binary data expected, not " + Describe(Value));
    // The returned reference points into Value, so it is only valid while Value lives.
    return Value.Bytes;
}

TNotifyEvent TLayoutReader::NotifyHandler(const TLayoutValue& Value) const {
    if (Value.Kind != TLayoutValue::Identifier) Fail("a handler name expected, not " + Describe(Value));
    const TNotifyEvent* h = FRoot.FindNotifyHandler(Value.Text);
    if (h == nullptr) Fail("unknown handler '" + Value.Text + "'");
    // The handler is copied out of the root's table.
    return *h;
}

TCloseQueryEvent TLayoutReader::CloseQueryHandler(const TLayoutValue& Value) const {
    if (Value.Kind != TLayoutValue::Identifier) Fail("a handler name expected, not " + Describe(Value));
    const TCloseQueryEvent* h = FRoot.FindCloseQueryHandler(Value.Text);
    if (h == nullptr) Fail("unknown close-query handler '" + Value.Text + "'");
    return *h;
}

TControl* TLayoutReader::CreateComponent(const TLayoutObject& Object) {
    const TLayoutRoot::TMaker make = FRoot.FindClass(Object.ClassName);
    if (make == nullptr) Fail("unknown kind of control '" + Object.ClassName + "'");
    // Every created control gets the reader's owner, whatever its place in the tree.
    return make(FOwner);
}

void TLayoutReader::SetComponentReference(const std::string& Name, TComponent* Component) {
    if (FRoot.SetComponentReference(Name, Component)) return;
    // The lookup tells apart a name with no reference from a registered setter that refused this
    // component.
    if (!FRoot.HasComponentReference(Name)) Fail("the form has no component '" + Name + "'");
    Fail("the form's component '" + Name + "' is of another kind");
}

TLayoutRoot::TMaker TLayoutRoot::FindClass(const std::string& ClassName) const {
    auto it = FClasses.find(ClassName);
    return it != FClasses.end() ? it->second : nullptr;
}

bool TLayoutRoot::SetComponentReference(const std::string& Name, TComponent* Component) {
    auto it = FReferences.find(Name);
    // False both for an unknown name and for a setter that returns false.
    return it != FReferences.end() && it->second(Component);
}

const TNotifyEvent* TLayoutRoot::FindNotifyHandler(const std::string& Name) const {
    auto it = FNotifyHandlers.find(Name);
    return it != FNotifyHandlers.end() ? &it->second : nullptr;
}

const TCloseQueryEvent* TLayoutRoot::FindCloseQueryHandler(const std::string& Name) const {
    auto it = FCloseQueryHandlers.find(Name);
    return it != FCloseQueryHandlers.end() ? &it->second : nullptr;
}
