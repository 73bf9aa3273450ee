/*
 * Reads contacts out of vCard text and backs the two picker screens that list them. Text goes
 * through logicalLines, which splits it, unfolds it and joins quoted-printable soft breaks. It
 * then goes through parseProperty, which cuts each line into name, parameters and raw value, and
 * decodedValue, which undoes the transfer encoding and character set. Last, parseVCards gathers
 * the UID, N, TEL and EMAIL of each top-level card into a Contact. Only allContacts checks the
 * contacts permission; the pickers call readFile directly. ContactListController builds its rows
 * in viewDidLoad, places them in viewDidLayoutSubviews, and sends the first row tap or cancel
 * through finish to the subclass's didSelect or didCancel.
 */
#include "platform/device/address_book.h"

#include "platform/core/bundle.h"
#include "platform/core/crypto.h"
#include "platform/core/paths.h"
#include "platform/core/user_defaults.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace platform {

namespace {

std::string upper(std::string s) {
    // Byte by byte, ASCII only; the cast to unsigned char keeps bytes above 0x7F from reaching
    // toupper as negative values.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Valid UTF-8 passes; what is not becomes U+FFFD.
std::string sanitizeUtf8(const std::string& in) {
    // g_utf8_make_valid hands back a newly allocated copy that has to be released with g_free once
    // it is copied into out.
    gchar* valid = g_utf8_make_valid(in.data(), static_cast<gssize>(in.size()));
    std::string out(valid);
    g_free(valid);
    return out;
}

// The name iconv knows a declared character set by. Shift_JIS as phones
// write it is Microsoft's: 0x5C is the backslash of the escapes, not the
// yen sign of the strict table.
std::string iconvName(const std::string& charset) {
    // Compared case-insensitively, so "sjis" or "Shift_JIS" both map to "CP932"; every other name
    // is passed to iconv unchanged.
    const std::string name = upper(charset);
    for (const char* alias : {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "MS_KANJI", "CSSHIFTJIS", "X-SJIS"})
        if (name == alias) return "CP932";
    return charset;
}

// A value in the card's declared character set, as UTF-8 (unknown sets pass as they are).
std::string fromCharset(const std::string& in, const std::string& charset) {
    gsize written = 0;
    // g_convert gives null when iconv does not know the set or a byte sequence cannot be
    // converted; the raw bytes are then kept, and sanitizeUtf8 later turns the invalid ones into
    // U+FFFD.
    gchar* converted = g_convert(in.data(), static_cast<gssize>(in.size()), "UTF-8", iconvName(charset).c_str(),
                                 nullptr, &written, nullptr);
    if (!converted) return in;
    std::string out(converted, written);
    g_free(converted);
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Turns each "=XX" with two hex digits into that byte, e.g. "=C3=A9" gives the bytes C3 A9; an "="
// without two hex digits after it is copied unchanged. Soft line breaks are already removed by
// logicalLines.
std::string decodeQuotedPrintable(const std::string& in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '=' && i + 2 < in.size()) {
            int hi = hexValue(in[i + 1]);
            int lo = hexValue(in[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return out;
}

// Splits on separators that are not escaped with a backslash; the parts keep their escapes.
std::vector<std::string> splitUnescaped(const std::string& value, char separator) {
    // Starting with one part means even an empty input gives one (empty) part, so parseProperty
    // can always read fields[0]. A backslash is copied together with the next character, so
    // "a\;b;c" splits into "a\;b" and "c".
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            parts.back() += value[i];
            parts.back() += value[++i];
        } else if (value[i] == separator) {
            parts.emplace_back();
        } else {
            parts.back() += value[i];
        }
    }
    return parts;
}

// "\n" or "\N" becomes a line break and any other escaped character stands for itself ("\;" gives
// ";", "\\" gives "\"); a lone backslash at the very end is kept.
std::string unescape(const std::string& value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char n = value[++i];
            out += (n == 'n' || n == 'N') ? '\n' : n;
        } else {
            out += value[i];
        }
    }
    return out;
}

struct Property {
    std::string name;                                         // upper case, group removed
    std::vector<std::pair<std::string, std::string>> params;  // upper-case names; bare ones as TYPE
    std::string value;                                        // raw (escapes kept)

    // The first parameter of that name wins.
    std::optional<std::string> param(const std::string& key) const {
        for (const auto& [k, v] : params)
            if (k == key) return v;
        return std::nullopt;
    }
    // Looks at the values of all parameters, not only TYPE ones, case-insensitively; vCard 2.1
    // writes an encoding bare, as in "TEL;QUOTED-PRINTABLE:...", which parseProperty stores as
    // TYPE.
    bool hasBare(const std::string& word) const {
        for (const auto& [k, v] : params)
            if (upper(v) == word) return true;
        return false;
    }
};

std::optional<Property> parseProperty(const std::string& line) {
    // The value starts at the first colon outside a quoted parameter value.
    bool quoted = false;
    std::size_t colon = std::string::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Every double quote toggles the quoted state, so a colon inside a quoted parameter value
        // does not end the head.
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) {
            colon = i;
            break;
        }
    }
    // A line without a colon, or one starting with it (no name), is not a property, and
    // parseVCards skips it.
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    Property p;
    std::string head = line.substr(0, colon);
    p.value = line.substr(colon + 1);
    auto fields = splitUnescaped(head, ';');
    p.name = upper(fields[0]);
    // Drops a group prefix: "item1.TEL" becomes "TEL".
    if (auto dot = p.name.rfind('.'); dot != std::string::npos) p.name.erase(0, dot + 1);
    for (std::size_t i = 1; i < fields.size(); ++i) {
        auto eq = fields[i].find('=');
        // A parameter without "=" is a bare type such as "CELL", stored as TYPE=CELL; named
        // parameters keep their value's quotes and case.
        if (eq == std::string::npos)
            p.params.emplace_back("TYPE", fields[i]);
        else
            p.params.emplace_back(upper(fields[i].substr(0, eq)), fields[i].substr(eq + 1));
    }
    return p;
}

// The value of one property as text: transfer encoding undone and the
// declared character set converted first, so that a multi-byte character
// whose second byte is "\\" or ";" cannot pass for an escape or a separator.
std::string decodedValue(const Property& p) {
    std::string value = p.value;
    auto encoding = p.param("ENCODING");
    // The encoding counts whether it is written as ENCODING=QUOTED-PRINTABLE or bare.
    if ((encoding && upper(*encoding) == "QUOTED-PRINTABLE") || p.hasBare("QUOTED-PRINTABLE"))
        value = decodeQuotedPrintable(value);
    // UTF-8 needs no conversion, and without CHARSET the bytes are taken as they are and only
    // sanitised.
    if (auto charset = p.param("CHARSET"); charset && upper(*charset) != "UTF-8") value = fromCharset(value, *charset);
    return sanitizeUtf8(value);
}

std::string trimmed(const std::string& text) {
    // Trims spaces and tabs at both ends; an all-blank text gives "".
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A logical line under construction. Where its value starts is looked for
// only in the text appended since the last look, so joining many folded or
// soft-broken lines stays linear in their length.
class LineBuilder {
public:
    explicit LineBuilder(const std::string& first) { append(first); }
    // scanned_ resumes where the last append stopped and quoted_ carries over, so a quoted value
    // split across folded lines is still skipped. Once the colon is found nothing more is scanned,
    // and whether the value is quoted-printable is decided from the head before it.
    void append(const std::string& part) {
        text_ += part;
        for (; !hasColon_ && scanned_ < text_.size(); ++scanned_) {
            if (text_[scanned_] == '"') {
                quoted_ = !quoted_;
            } else if (text_[scanned_] == ':' && !quoted_) {
                hasColon_ = true;
                quotedPrintable_ = upper(text_.substr(0, scanned_)).find("QUOTED-PRINTABLE") != std::string::npos;
            }
        }
    }
    // A quoted-printable value ending in "=" goes on in the next line.
    bool softBreak() const { return quotedPrintable_ && !text_.empty() && text_.back() == '='; }
    // Called only after softBreak() held, so text_ ends in "=" and is not empty.
    void dropSoftBreak() { text_.pop_back(); }
    // Leaves this builder's text moved-from; logicalLines emplaces a fresh builder right after.
    std::string take() { return std::move(text_); }

private:
    std::string text_;
    std::size_t scanned_ = 0;
    bool quoted_ = false;
    bool hasColon_ = false;
    bool quotedPrintable_ = false;
};

// Logical lines: line breaks normalised, folded lines joined, and the soft
// line breaks of quoted-printable values removed. A byte-order mark at the
// start of the text, or of a file appended to another, is dropped.
std::vector<std::string> logicalLines(const std::string& text) {
    static const std::string bom = "\xEF\xBB\xBF";
    std::vector<std::string> physical;
    std::size_t start = 0;
    // Runs up to i == size so that a last line without a line break is emitted too.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
        // Each break ends a physical line, even an empty one, so a blank line closes the logical
        // line before it; at the end of the text only a non-empty remainder is kept.
        if (i < text.size() || start < i) {
            // The BOM is checked at the start of every physical line, which covers a second file
            // that was concatenated after a line break.
            std::size_t from = text.compare(start, bom.size(), bom) == 0 ? start + bom.size() : start;
            physical.push_back(text.substr(from, i > from ? i - from : 0));
        }
        // CR LF counts as one break; a lone CR or a lone LF is one break as well.
        if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }

    std::vector<std::string> lines;
    std::optional<LineBuilder> current;
    for (auto& line : physical) {
        // After the "=" is removed, the next line is appended whole, leading blanks included.
        if (current && current->softBreak()) {
            current->dropSoftBreak();
            current->append(line);
        } else if (current && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            current->append(line.substr(1));
        } else {
            if (current) lines.push_back(current->take());
            current.emplace(line);
        }
    }
    if (current) lines.push_back(current->take());
    return lines;
}

}  // namespace

std::vector<Contact> AddressBook::parseVCards(const std::string& text) {
    std::vector<Contact> contacts;
    std::optional<Contact> card;
    std::string raw;
    bool hasUid = false;
    // Counts open BEGIN:VCARD lines, so a nested card's END does not close the outer card.
    int depth = 0;
    for (const auto& line : logicalLines(text)) {
        auto p = parseProperty(line);
        if (!p) continue;
        if (p->name == "BEGIN" && upper(trimmed(p->value)) == "VCARD") {
            // A card inside a card (an agent) is part of the outer one.
            if (depth++ == 0) {
                card.emplace();
                raw.clear();
                hasUid = false;
            }
            continue;
        }
        if (p->name == "END" && upper(trimmed(p->value)) == "VCARD") {
            // An END with no open card is ignored, and a card still open when the text ends is not
            // returned.
            if (depth > 0 && --depth == 0 && card) {
                // Without a non-empty UID, the identifier is md5Hex of the card's own property
                // lines joined with newlines, so the same card text gives the same identifier on
                // every read.
                if (!hasUid) card->identifier = "vcard-" + md5Hex(raw);
                contacts.push_back(std::move(*card));
                card.reset();
            }
            continue;
        }
        // Lines outside any card, or inside a nested one, are neither read nor hashed.
        if (!card || depth != 1) continue;
        raw += line;
        raw += '\n';
        if (p->name == "UID") {
            card->identifier = unescape(decodedValue(*p));
            // An empty UID leaves hasUid false, so the digest replaces it at END; a later UID line
            // overwrites an earlier one.
            hasUid = !card->identifier.empty();
        } else if (p->name == "N") {
            // Splitting before unescaping keeps "\;" inside a component, and the resize pads to
            // three, e.g. "Doe;John" gives family "Doe", given "John" and middle ""; components
            // past the third are ignored.
            auto parts = splitUnescaped(decodedValue(*p), ';');
            parts.resize(std::max<std::size_t>(parts.size(), 3));
            card->familyName = unescape(parts[0]);
            card->givenName = unescape(parts[1]);
            card->middleName = unescape(parts[2]);
        } else if (p->name == "TEL" || p->name == "EMAIL") {
            std::string value = unescape(decodedValue(*p));
            // Only a lower-case "tel:" prefix is removed, e.g. "tel:+15551234" gives "+15551234";
            // entries pushed here always have a value.
            if (p->name == "TEL" && value.rfind("tel:", 0) == 0) value.erase(0, 4);
            (p->name == "TEL" ? card->phoneNumbers : card->emailAddresses).push_back(value);
        }
    }
    return contacts;
}

std::string AddressBook::filePath() {
    // An environment variable set to an empty value is passed over, as is an empty stored default.
    if (const char* env = std::getenv("VQ_CONTACTS_FILE"); env && *env) return env;
    if (auto stored = UserDefaults::standard().string("VQContactsFile"); stored && !stored->empty()) return *stored;
    std::string id = Bundle::main().bundleIdentifier();
    // An identifier is a reverse domain name; anything else must not climb out.
    if (id.empty() || id.find('/') != std::string::npos || id == "." || id == "..") id = "contacts";
    return Paths::dataHome() + "/" + id + "/contacts.vcf";
}

ui::AccessStatus AddressBook::authorizationStatus() { return ui::Permission::status(ui::AccessKind::Contacts); }

void AddressBook::requestAccess(std::function<void(bool granted)> done) {
    ui::Permission::requestSystemAccess(ui::AccessKind::Contacts, std::move(done));
}

std::vector<Contact> AddressBook::readFile(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Any error from fs::status leaves a status that does not exist, so it is treated like a
    // missing file: no contacts, and error is not set.
    auto status = fs::status(path, ec);
    if (!fs::exists(status)) return {};
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::vector<Contact>{};
    };
    if (fs::is_directory(status)) return fail("the contacts file " + path + " is a folder");
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("the contacts file " + path + " cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // bad() catches a failure while copying the stream; an empty file still parses to no contacts.
    if (in.bad()) return fail("the contacts file " + path + " cannot be read");
    return parseVCards(text.str());
}

std::vector<Contact> AddressBook::allContacts(std::string* error) {
    // Every status other than Authorized gives no contacts and sets the error.
    if (authorizationStatus() != ui::AccessStatus::Authorized) {
        if (error) *error = "no access to the contacts";
        return {};
    }
    return readFile(filePath(), error);
}

AddressBookPerson AddressBook::personFrom(const Contact& contact) {
    // An empty name becomes absent; the middle name and the identifier are not carried over.
    auto name = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional<std::string>(text); };
    return {name(contact.givenName), name(contact.familyName), contact.phoneNumbers, contact.emailAddresses};
}

std::vector<AddressBookPerson> AddressBook::allPeople(std::string* error) {
    std::vector<AddressBookPerson> people;
    for (const auto& contact : allContacts(error)) people.push_back(personFrom(contact));
    return people;
}

// ---- pickers ----

namespace ui {

std::string ContactListController::displayName(const Contact& contact) {
    std::string name = contact.givenName;
    // The space is added only when both names are present, e.g. given "" and family "Doe" give
    // "Doe".
    if (!contact.familyName.empty()) name += (name.empty() ? "" : " ") + contact.familyName;
    if (!name.empty()) return name;
    // E-mail addresses are tried before phone numbers, skipping entries that are absent or empty.
    for (const auto* list : {&contact.emailAddresses, &contact.phoneNumbers})
        for (const auto& entry : *list)
            if (entry && !entry->empty()) return *entry;
    return "No Name";
}

void ContactListController::viewDidLoad() {
    ViewController::viewDidLoad();
    std::string error;
    // Reads the file without allContacts' permission check; a read error makes the empty label say
    // "Contacts Unavailable".
    contacts_ = AddressBook::readFile(AddressBook::filePath(), &error);
    auto v = view();
    v->setBackgroundColor(Color::white());

    bar_ = std::make_shared<View>();
    bar_->setBackgroundColor(Color::gray(0.97));
    title_ = std::make_shared<Label>();
    title_->setText("Contacts");
    title_->setFont(Font::boldSystem(17));
    title_->setTextAlignment(TextAlignment::Center);
    bar_->addSubview(title_);
    // shared_from_this needs the controller to be owned by a shared_ptr. The actions capture it
    // weakly because the controller owns the buttons, and a strong capture would keep both alive.
    std::weak_ptr<ContactListController> weak = std::static_pointer_cast<ContactListController>(shared_from_this());
    cancel_ = std::make_shared<Button>();
    cancel_->setTitle("Cancel");
    cancel_->setTitleColor(Color::rgba(0, 122.0 / 255, 1));
    cancel_->setAction([weak](Button&) {
        if (auto self = weak.lock()) self->cancel();
    });
    bar_->addSubview(cancel_);
    v->addSubview(bar_);

    list_ = std::make_shared<ScrollView>();
    v->addSubview(list_);
    for (std::size_t i = 0; i < contacts_.size(); ++i) {
        auto row = std::make_shared<Button>();
        row->setTitle(displayName(contacts_[i]));
        row->setTitleColor(Color::black());
        // Each row captures its position in contacts_, which matches its position in rows_.
        row->setAction([weak, i](Button&) {
            if (auto self = weak.lock()) self->selectContactAtIndex(i);
        });
        list_->addSubview(row);
        rows_.push_back(row);
    }
    empty_ = std::make_shared<Label>();
    empty_->setText(error.empty() ? "No Contacts" : "Contacts Unavailable");
    empty_->setTextColor(Color::gray(0.55));
    empty_->setTextAlignment(TextAlignment::Center);
    // The empty label is shown only when no contact was read.
    empty_->setHidden(!contacts_.empty());
    v->addSubview(empty_);
}

void ContactListController::viewDidLayoutSubviews() {
    ViewController::viewDidLayoutSubviews();
    // Does nothing until viewDidLoad has built the views.
    if (!bar_) return;
    Rect b = view()->bounds();
    double top = view()->safeAreaInsets().top;
    bar_->setFrame({0, 0, b.width, top + kBarHeight});
    // The title leaves 80 points on each side for the cancel button, clamped at 0 for views
    // narrower than 160.
    title_->setFrame({80, top, std::max(0.0, b.width - 160), kBarHeight});
    cancel_->setFrame({8, top, 72, kBarHeight});
    double listTop = top + kBarHeight;
    list_->setFrame({0, listTop, b.width, std::max(0.0, b.height - listTop)});
    for (std::size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setFrame({0, static_cast<double>(i) * kRowHeight, b.width, kRowHeight});
    list_->setContentSize({b.width, static_cast<double>(rows_.size()) * kRowHeight});
    // Placed one row below the bar.
    empty_->setFrame({0, listTop + kRowHeight, b.width, kRowHeight});
}

bool ContactListController::finish() {
    // done_ lets only the first choice or cancel dismiss the picker and reach the delegate; every
    // later call returns false.
    if (done_) return false;
    done_ = true;
    dismissViewController(true);
    return true;
}

bool ContactListController::selectContactAtIndex(std::size_t index) {
    // The index is checked first, so a bad index leaves the picker open and still able to choose.
    if (index >= contacts_.size() || !finish()) return false;
    // The picker is already dismissing when the delegate hears of the choice.
    didSelect(contacts_[index]);
    return true;
}

bool ContactListController::cancel() {
    if (!finish()) return false;
    didCancel();
    return true;
}

void ContactListController::keyPressed(Key key) {
    if (key == Key::Escape) cancel();
}

void ContactPickerViewController::didSelect(const Contact& contact) {
    // Without a live delegate the picker still dismisses, and nobody is told.
    if (auto d = delegate.lock()) d->contactPicker(*this, contact);
}

void ContactPickerViewController::didCancel() {
    if (auto d = delegate.lock()) d->contactPickerDidCancel(*this);
}

void PeoplePickerNavigationController::didSelect(const Contact& contact) {
    // Goes through personFrom, so this delegate gets optional names and no identifier.
    if (auto d = peoplePickerDelegate.lock())
        d->peoplePickerNavigationController(*this, AddressBook::personFrom(contact));
}

void PeoplePickerNavigationController::didCancel() {
    if (auto d = peoplePickerDelegate.lock()) d->peoplePickerNavigationControllerDidCancel(*this);
}

}  // namespace ui
}  // namespace platform
