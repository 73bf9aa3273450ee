// Contacts: the vCard address book, the pre-permission step, and the
// bridge's contactOne and contactAll through both contact interfaces.

#include "bridge_handlers_fixture.h"

#include "platform/core/bundle.h"
#include "platform/core/crypto.h"
#include "platform/core/paths.h"
#include "platform/core/user_defaults.h"
#include "platform/device/address_book.h"
#include "platform/device/device.h"
#include "platform/ui/hud.h"
#include "platform/ui/permission.h"
#include "services/vq_contact.h"
#include "support/test_env.h"
#include "ui/ui_helper.h"

#include <cstdlib>
#include <filesystem>

namespace bridgetest {
namespace {

using platform::AddressBook;
using platform::Contact;
using platform::ui::AccessKind;
using platform::ui::AccessStatus;
using platform::ui::AlertController;
using platform::ui::Permission;
using Text = std::optional<std::string>;
using Entries = std::vector<std::optional<std::string>>;

// ---- the vCard file ----

TEST(VCardTest, CardsAreReadWithTheirNamesNumbersAndAddresses) {
    // Four cards in three vCard versions, with CRLF and LF endings. The last card has no END line,
    // so the parser must drop it, which is why exactly three cards are expected. The line starting
    // with a space is a folded continuation of the EMAIL line before it.
    const std::string text =
        "BEGIN:VCARD\r\n"
        "VERSION:3.0\r\n"
        "UID:card-1\r\n"
        "N:Zhang;San;Mid;;\r\n"
        "FN:San Zhang\r\n"
        "TEL;TYPE=CELL:+86 (138) 0000-0000\r\n"
        "TEL;TYPE=HOME:\r\n"
        "item1.EMAIL;type=INTERNET:san@example.com\r\n"
        "EMAIL:second@exam\r\n"
        " ple.com\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\n"
        "VERSION:2.1\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E;=E5=9B=9B=\n"
        "\n"
        "TEL;CELL:10086\n"
        "END:VCARD\n"
        "BEGIN:VCARD\n"
        "VERSION:4.0\n"
        "N:O\\;Brien\\, Jr;Pat\\nrick;;;\n"
        "TEL;VALUE=uri:tel:+1-555-0100\n"
        "not a property line\n"
        "END:VCARD\n"
        "BEGIN:VCARD\n"
        "N:Lost;Card;;;\n";  // never ended
    // parseVCards works on text in memory; readFile, used further down, reads the same format from
    // disk and can report an error.
    auto cards = AddressBook::parseVCards(text);
    ASSERT_EQ(cards.size(), 3u);

    // The UID property becomes the identifier as written, with no derivation.
    EXPECT_EQ(cards[0].identifier, "card-1");
    EXPECT_EQ(cards[0].familyName, "Zhang");
    EXPECT_EQ(cards[0].givenName, "San");
    EXPECT_EQ(cards[0].middleName, "Mid");
    // The TYPE parameters are ignored for the values. The HOME line with nothing after its colon
    // still adds an entry, so the list has two items and the second is "".
    EXPECT_EQ(cards[0].phoneNumbers, (Entries{"+86 (138) 0000-0000", ""})) << "formatting and empty entries kept";
    // The "item1." group prefix is stripped before the property name is matched. The folded line
    // is joined with its leading space removed, giving one address with no break in it.
    EXPECT_EQ(cards[0].emailAddresses, (Entries{"san@example.com", "second@example.com"})) << "groups and folding";

    // The trailing "=" of the quoted-printable value is a soft line break. The value is joined
    // with the following empty line and then decoded as the declared UTF-8.
    EXPECT_EQ(cards[1].familyName, "李");
    EXPECT_EQ(cards[1].givenName, "四") << "quoted-printable with a soft line break";
    // A bare 2.1 parameter such as CELL without TYPE= is accepted like TYPE=CELL.
    EXPECT_EQ(cards[1].phoneNumbers, (Entries{"10086"}));
    EXPECT_TRUE(cards[1].emailAddresses.empty());

    // Backslash-escaped ";" and "," stay inside one component instead of splitting the N value.
    // Likewise "\n" in the given name becomes a real newline.
    EXPECT_EQ(cards[2].familyName, "O;Brien, Jr");
    EXPECT_EQ(cards[2].givenName, "Pat\nrick");
    // VALUE=uri drops the "tel:" scheme. The line without a colon is skipped without ending the
    // card.
    EXPECT_EQ(cards[2].phoneNumbers, (Entries{"+1-555-0100"}));
}

// Cards without a UID get an identifier that depends on the card's content, not its position in
// the file.
TEST(VCardTest, CardsWithoutUidGetAStableIdentifierOfTheirOwn) {
    const std::string a = "BEGIN:VCARD\nN:A;B;;;\nEND:VCARD\n";
    const std::string b = "BEGIN:VCARD\nN:C;D;;;\nEND:VCARD\n";
    auto first = AddressBook::parseVCards(a + b);
    auto again = AddressBook::parseVCards(b + a);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_FALSE(first[0].identifier.empty());
    EXPECT_NE(first[0].identifier, first[1].identifier);
    // first[0] and again[1] are both the A card, read from a+b and from b+a respectively.
    EXPECT_EQ(first[0].identifier, again[1].identifier) << "the order of the file does not change it";
}

// Each byte that cannot start or continue valid UTF-8 becomes U+FFFD (EF BF BD). The overlong
// two-byte form gives two replacements, one per byte, while the valid two-byte sequence in the
// given name passes through unchanged.
TEST(VCardTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    auto cards = AddressBook::parseVCards("BEGIN:VCARD\nN:Bad\xff;Ok\xc3\xa9;;;\nEMAIL:\xc0\xaf@x\nEND:VCARD\n");
    ASSERT_EQ(cards.size(), 1u);
    EXPECT_EQ(cards[0].familyName, "Bad\xEF\xBF\xBD");
    EXPECT_EQ(cards[0].givenName, "Ok\xc3\xa9");
    EXPECT_EQ(cards[0].emailAddresses, (Entries{"\xEF\xBF\xBD\xEF\xBF\xBD@x"})) << "an overlong form is not UTF-8";

    // With CHARSET=ISO-8859-1 each single Latin-1 byte is converted to its two-byte UTF-8 form
    // instead of being treated as invalid UTF-8.
    auto latin = AddressBook::parseVCards("BEGIN:VCARD\nN;CHARSET=ISO-8859-1:M\xfcller;J\xfcrgen;;;\nEND:VCARD\n");
    ASSERT_EQ(latin.size(), 1u);
    EXPECT_EQ(latin[0].familyName, "M\xc3\xbcller") << "a declared character set is converted";
}

// A file as phones and programs write them, put together: a byte-order
// mark, spaces after BEGIN and END, lower case, Big5 and Shift_JIS names
// whose second byte is a backslash (also quoted-printable), soft line
// breaks, and a second file appended with its own byte-order mark.
TEST(VCardTest, AMixedFileGivesEveryCardWithWholeNames) {
    // TestEnv supplies a temporary home folder, so the file written below lives only for this
    // test.
    testsupport::TestEnv env;
    // The backslash second bytes matter because escape handling on raw bytes would let that byte
    // escape the following ";" and merge family and given name. The expected names show they stay
    // split, so bytes are decoded per character set before escapes are read.
    const std::string text =
        "\xEF\xBB\xBF"
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Zhang;San;;;\r\nTEL:1001\r\nEND:VCARD\r\n"
        "BEGIN:VCARD \nN:Trailing;Space;;;\nEND:VCARD \n"
        "begin:vcard\nn:Lower;Case;;;\nend:vcard\t\n"
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=BIG5:\xB3\x5C;\xA5\x5C;;;\nTEL:1004\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=SHIFT_JIS:\x83\x5C;\x95\x5C\\;x;;;\nEND:VCARD\n"
        "BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=BIG5;ENCODING=QUOTED-PRINTABLE:=B3\\;=A5\\;;;\nEND:VCARD\n"
        "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E6=9D=8E;=E5=9B=\r\n=9B;;;\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\nN:O\\;Brien;Pat;;;\nEND:VCARD\n"
        "\xEF\xBB\xBF"
        "BEGIN:VCARD\nN:Appended;File;;;\nEMAIL:a@example.com\nEND:VCARD\n";
    const std::string path = env.home() + "/mixed.vcf";
    testsupport::writeTextFile(path, text);
    std::string error;
    // The error is an out parameter; an empty string after the call means the file was read
    // without complaint.
    auto cards = AddressBook::readFile(path, &error);
    EXPECT_EQ(error, "");

    // Expected names in file order. Card 5 keeps ";x" in its given name because only the escaped
    // ";" after the multibyte character is literal.
    const std::pair<std::string, std::string> names[] = {
        {"Zhang", "San"},
        {"Trailing", "Space"},
        {"Lower", "Case"},
        {"\xE8\xA8\xB1", "\xE5\x8A\x9F"},    // Big5 B3 5C and A5 5C
        {"\xE3\x82\xBD", "\xE8\xA1\xA8;x"},  // Shift_JIS 83 5C, 95 5C, then an escaped ";"
        {"\xE8\xA8\xB1", "\xE5\x8A\x9F"},    // the same Big5 bytes in quoted-printable
        {"\xE6\x9D\x8E", "\xE5\x9B\x9B"},
        {"O;Brien", "Pat"},
        {"Appended", "File"},
    };
    // Nine cards means none was lost to the byte-order marks, the spaces or tab after BEGIN/END,
    // or the lower-case markers.
    ASSERT_EQ(cards.size(), std::size(names));
    for (std::size_t i = 0; i < cards.size(); ++i) {
        EXPECT_EQ(cards[i].familyName, names[i].first) << "card " << i;
        EXPECT_EQ(cards[i].givenName, names[i].second) << "card " << i;
    }
    EXPECT_EQ(cards[0].phoneNumbers, (Entries{"1001"}));
    EXPECT_EQ(cards[3].phoneNumbers, (Entries{"1004"}));
    EXPECT_EQ(cards[8].emailAddresses, (Entries{"a@example.com"}));
}

// The head "ENCODING=QUOTED-\n PRINTABLE" is folded before its colon, so unfolding must happen
// before parameters are read. Otherwise the encoding would not be recognised and the 5000 soft
// breaks would not be joined.
TEST(VCardTest, LongFoldedQuotedPrintableValuesAreJoinedWhole) {
    // Many soft line breaks in one value, and a head folded before its colon.
    std::string text = "BEGIN:VCARD\nVERSION:2.1\nN;ENCODING=QUOTED-\n PRINTABLE;CHARSET=UTF-8:";
    std::string expected;
    for (int i = 0; i < 5000; ++i) {
        text += "=E6=9D=8E=\n";
        expected += "\xE6\x9D\x8E";
    }
    // After the last soft break the value goes on with ";Given;;;", so all 5000 pieces plus this
    // text form one N value.
    text += ";Given;;;\nEMAIL:x@example.com\nEND:VCARD\n";
    auto cards = AddressBook::parseVCards(text);
    ASSERT_EQ(cards.size(), 1u);
    // The expected family name is 5000 copies of the same three decoded bytes, so any dropped or
    // truncated piece changes its length.
    EXPECT_EQ(cards[0].familyName, expected);
    EXPECT_EQ(cards[0].givenName, "Given");
    EXPECT_EQ(cards[0].emailAddresses, (Entries{"x@example.com"}));

    // A line that names quoted-printable but has no colon is no property:
    // its "=" at the end does not swallow the lines after it.
    auto broken = AddressBook::parseVCards(
        "BEGIN:VCARD\nNOTE;ENCODING=QUOTED-PRINTABLE=\n=E6=9D=8E=\nN:Kept;Name;;;\nTEL:1\nEND:VCARD\n");
    // The NOTE line has no colon and is skipped, and so is the "=E6=9D=8E=" line after it. The N
    // and TEL lines that follow are still read as the card's properties.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_EQ(broken[0].familyName, "Kept");
    EXPECT_EQ(broken[0].phoneNumbers, (Entries{"1"}));
}

// The environment variable is cleared before and after each test so a path set by one test never
// decides filePath in another.
class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override { unsetenv("VQ_CONTACTS_FILE"); }
    void TearDown() override { unsetenv("VQ_CONTACTS_FILE"); }
    testsupport::TestEnv env;
};

// Precedence is checked by setting sources in rising order: data folder first, then the
// VQContactsFile user default overrides it, then VQ_CONTACTS_FILE overrides both.
TEST_F(AddressBookTest, FileIsNamedByTheEnvironmentElseDefaultsElseTheDataFolder) {
    // With neither setting present the path is contacts/contacts.vcf under Paths::dataHome.
    EXPECT_EQ(AddressBook::filePath(), platform::Paths::dataHome() + "/contacts/contacts.vcf")
        << "a package without identifier";
    platform::UserDefaults::standard().set("VQContactsFile", platform::Json("/srv/book.vcf"));
    EXPECT_EQ(AddressBook::filePath(), "/srv/book.vcf");
    setenv("VQ_CONTACTS_FILE", "/tmp/env.vcf", 1);
    EXPECT_EQ(AddressBook::filePath(), "/tmp/env.vcf");
}

// allContacts checks the Contacts permission before reading, while readFile reads the same file
// without any permission check.
TEST_F(AddressBookTest, ReadingNeedsAccessAndReportsAnUnreadableFile) {
    std::string path = env.home() + "/book.vcf";
    setenv("VQ_CONTACTS_FILE", path.c_str(), 1);
    testsupport::writeTextFile(path, "BEGIN:VCARD\nN:A;B;;;\nEND:VCARD\n");

    std::string error;
    // Contacts access has not been granted yet in this test, so the book comes back empty with a
    // message, even though the file holds one card.
    EXPECT_TRUE(AddressBook::allContacts(&error).empty());
    EXPECT_FALSE(error.empty()) << "no access yet";
    EXPECT_EQ(AddressBook::readFile(path).size(), 1u) << "the pickers read without access";

    Permission::setStatus(AccessKind::Contacts, AccessStatus::Authorized);
    error.clear();
    EXPECT_EQ(AddressBook::allContacts(&error).size(), 1u);
    EXPECT_EQ(error, "");

    // error is not cleared before this call, and it is still "" from the previous successful read.
    // The check therefore shows that a missing file writes no message.
    std::filesystem::remove(path);
    EXPECT_TRUE(AddressBook::allContacts(&error).empty());
    EXPECT_EQ(error, "") << "a missing file is an empty book";

    // A directory at the file's path cannot be read as a file; the message must contain the path
    // so the user can find it.
    std::filesystem::create_directories(path);
    EXPECT_TRUE(AddressBook::allContacts(&error).empty());
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

// ---- records ----

TEST(ContactRecordTest, RecordsOfBothInterfaces) {
    // The fields in order are identifier, family, given, middle, phones, emails. The lists mix
    // real values, empty strings and nullopt entries.
    Contact c{
        "id-7", "Wang", "Wu", "Mid", Entries{"+1 555", "", std::nullopt, "10086"}, Entries{"a@b.c", std::nullopt, ""}};
    auto record = VQContact::parseContact(&c);
    ASSERT_TRUE(record);
    // The name is "family given", and the middle name is not part of it. Entries that are nullopt
    // are dropped while "" entries are kept, which gives three phones and two emails.
    EXPECT_EQ(*record, (Json{{"id", "id-7"},
                             {"name", "Wang Wu"},
                             {"familyName", "Wang"},
                             {"givenName", "Wu"},
                             {"phones", {"+1 555", "", "10086"}},
                             {"emails", {"a@b.c", ""}}}))
        << "entries without a value are skipped, empty ones kept";

    // personFrom turns the Contact into the address-book record. parseContactAB then gives id ""
    // and drops empty entries too, leaving two phones and one email.
    auto person = AddressBook::personFrom(c);
    auto ab = VQContact::parseContactAB(&person);
    ASSERT_TRUE(ab);
    EXPECT_EQ(*ab, (Json{{"id", ""},
                         {"name", "Wang Wu"},
                         {"familyName", "Wang"},
                         {"givenName", "Wu"},
                         {"phones", {"+1 555", "10086"}},
                         {"emails", {"a@b.c"}}}))
        << "the address book leaves empty entries out and has no identifier";

    EXPECT_EQ(VQContact::parseContact(nullptr), std::nullopt);
    EXPECT_EQ(VQContact::parseContactAB(nullptr), std::nullopt);
}

// The two parts are always joined with one space, even when one or both are empty; for example
// family "" and given "Lei" give " Lei".
TEST(ContactRecordTest, NameIsFamilyNameSpaceGivenName) {
    struct Case {
        std::string family, given, name;
    } cases[] = {{"Li", "Lei", "Li Lei"}, {"", "Lei", " Lei"}, {"Li", "", "Li "}, {"", "", " "}};
    for (const auto& c : cases) {
        Contact contact{"x", c.family, c.given, "", {}, {}};
        EXPECT_EQ((*VQContact::parseContact(&contact))["name"], c.name);
        auto person = AddressBook::personFrom(contact);
        auto ab = VQContact::parseContactAB(&person);
        EXPECT_EQ((*ab)["name"], c.name);
        EXPECT_EQ((*ab)["familyName"], c.family);
        EXPECT_EQ((*ab)["givenName"], c.given);
    }
}

// ---- the bridge's contact calls ----

const char* kBook =
    "BEGIN:VCARD\nVERSION:3.0\nUID:u-1\nN:Zhang;San;;;\nTEL:+86 138-0000\nTEL:\nEMAIL:san@x.cn\nEND:VCARD\n"
    "BEGIN:VCARD\nVERSION:3.0\nUID:u-2\nN:;Si;;;\nEND:VCARD\n";

// SetUp clears the variable first so filePath is the default, writes kBook there, and grants
// access, so most tests skip the permission prompt.
class ContactBridgeTest : public BridgeHandlersTest {
protected:
    void SetUp() override {
        BridgeHandlersTest::SetUp();
        unsetenv("VQ_CONTACTS_FILE");
        testsupport::writeTextFile(AddressBook::filePath(), kBook);
        Permission::setStatus(AccessKind::Contacts, AccessStatus::Authorized);
    }
    void TearDown() override {
        // The system version is shared state that several tests change; it is reset to "11.0" so
        // later tests start from the same version.
        platform::Device::setSystemVersion("11.0");
        BridgeHandlersTest::TearDown();
    }
    // Expected UI texts are looked up through the bundle, so the assertions compare against
    // whatever the localized strings are.
    static std::string L(const std::string& key) { return platform::Bundle::main().localizedString(key); }
    // Toasts are the HUDs attached to the web view; their label texts are collected in the order
    // HUD returns them.
    std::vector<std::string> webToasts() {
        std::vector<std::string> texts;
        for (const auto& hud : platform::ui::HUD::allHUDsForView(root->webView())) texts.push_back(hud->labelText());
        return texts;
    }
    std::shared_ptr<AlertController> prompt() {
        return std::dynamic_pointer_cast<AlertController>(nav->presentedViewController());
    }
    std::shared_ptr<platform::ui::ContactListController> picker() {
        return std::dynamic_pointer_cast<platform::ui::ContactListController>(nav->presentedViewController());
    }
    // Expects exactly one answer that succeeded and whose text parses as JSON. On a parse failure
    // it returns an empty Json, so the caller's comparison fails as well.
    Json answeredJson() {
        auto a = onlyAnswer();
        EXPECT_TRUE(a.success);
        auto parsed = platform::parseJson(a.text);
        EXPECT_TRUE(parsed) << a.text;
        return parsed.value_or(Json());
    }

    // Through the contacts interface u-1 keeps its empty TEL entry. u-2 has an empty family name,
    // so its name is " Si" and both of its lists are empty arrays.
    const Json zhangSan{{"id", "u-1"},
                        {"name", "Zhang San"},
                        {"familyName", "Zhang"},
                        {"givenName", "San"},
                        {"phones", {"+86 138-0000", ""}},
                        {"emails", {"san@x.cn"}}};
    const Json si{{"id", "u-2"},       {"name", " Si"},           {"familyName", ""},
                  {"givenName", "Si"}, {"phones", Json::array()}, {"emails", Json::array()}};
};

// The cases put the switch between 8.4.1 and 9.0: versions below 9 use the address book interface,
// and later ones use the contacts interface.
TEST_F(ContactBridgeTest, AllContactsFollowTheSystemVersion) {
    struct Case {
        const char* version;
        bool addressBook;
    } cases[] = {{"8.0", true}, {"8.4.1", true}, {"9.0", false}, {"10.3.1", false}, {"11.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        answers->clear();
        platform::Device::setSystemVersion(c.version);
        EXPECT_EQ(VQContact::usesAddressBook(), c.addressBook);
        bridge->contactAll(call(Json::object()));
        env.loop().runUntilIdle();
        Json expected = Json::array({zhangSan, si});
        if (c.addressBook) {
            // On the address book path every id is "" and the empty phone of u-1 is dropped,
            // matching parseContactAB.
            for (auto& r : expected) r["id"] = "";
            expected[0]["phones"] = Json::array({"+86 138-0000"});
        }
        EXPECT_EQ(answeredJson(), expected);
        EXPECT_EQ(prompt(), nullptr) << "access granted before: no prompt";
        EXPECT_TRUE(webToasts().empty());
    }
}

// Unlike AddressBook::allContacts, which reports the directory case, the bridge answers success
// with "[]" for both a missing and an unreadable file.
TEST_F(ContactBridgeTest, AllContactsOfAnEmptyOrUnreadableBookIsAnEmptyList) {
    std::string path = AddressBook::filePath();
    for (const char* label : {"missing", "unreadable"}) {
        SCOPED_TRACE(label);
        answers->clear();
        std::filesystem::remove_all(path);
        if (std::string(label) == "unreadable") std::filesystem::create_directories(path);
        bridge->contactAll(call(Json::object()));
        env.loop().runUntilIdle();
        auto a = onlyAnswer();
        EXPECT_TRUE(a.success);
        EXPECT_EQ(a.text, "[]");
    }
}

// AtThePrompt taps "pn" on the app's own alert. BySystem taps "py", but the scripted system answer
// is false. Before starts from Denied, so no alert appears at all.
TEST_F(ContactBridgeTest, RefusalAnswersAnEmptyTextAndToastsInTheWebView) {
    enum class Way { AtThePrompt, BySystem, Before };
    struct Case {
        const char* label;
        bool one;
        Way way;
    } cases[] = {
        {"all, refused at the prompt", false, Way::AtThePrompt},
        {"one, refused at the prompt", true, Way::AtThePrompt},
        {"all, refused by the system", false, Way::BySystem},
        {"one, refused before", true, Way::Before},
        {"all, refused before", false, Way::Before},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        answers->clear();
        // Toasts left by the previous case are removed and time is advanced, so webToasts sees
        // only the toast of this case.
        UiHelper::hideAllIndicatorInView(root->webView());
        advance(3);
        Permission::setStatus(AccessKind::Contacts,
                              c.way == Way::Before ? AccessStatus::Denied : AccessStatus::NotDetermined);
        Permission::setScriptedAnswer(AccessKind::Contacts, false);
        // The system prompt count is read before the call so the check below measures only this
        // case's prompts.
        const int asked = Permission::systemPromptCount(AccessKind::Contacts);
        if (c.one)
            bridge->contactOne(call(Json::object()));
        else
            bridge->contactAll(call(Json::object()));
        // When access was denied before, no alert appears and the refusal follows at once.
        if (c.way != Way::Before) {
            auto alert = prompt();
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), Text(L("pcontacts")));
            EXPECT_EQ(alert->message(), std::nullopt);
            advance(1);
            alert->tapActionTitled(L(c.way == Way::AtThePrompt ? "pn" : "py"));
            advance(1);
        }
        env.loop().runUntilIdle();
        auto a = onlyAnswer();
        EXPECT_TRUE(a.success);
        // A refusal still answers with success, and its text is empty rather than an error.
        EXPECT_EQ(a.text, "");
        EXPECT_EQ(webToasts(), std::vector<std::string>{L("pcontacts_n")});
        EXPECT_EQ(picker(), nullptr);
        // Only tapping "py" reaches the system prompt, so only the BySystem case raises the count
        // by one.
        EXPECT_EQ(Permission::systemPromptCount(AccessKind::Contacts) - asked, c.way == Way::BySystem ? 1 : 0)
            << "only granting at the prompt asks the system";
    }
}

// From NotDetermined with a scripted grant, tapping "py" asks the system, which grants access. The
// pending contactAll then runs and answers the full list.
TEST_F(ContactBridgeTest, GrantedAtThePromptTheWorkRuns) {
    Permission::setStatus(AccessKind::Contacts, AccessStatus::NotDetermined);
    Permission::setScriptedAnswer(AccessKind::Contacts, true);
    bridge->contactAll(call(Json::object()));
    ASSERT_NE(prompt(), nullptr);
    advance(1);
    prompt()->tapActionTitled(L("py"));
    advance(1);
    env.loop().runUntilIdle();
    EXPECT_EQ(answeredJson(), Json::array({zhangSan, si}));
    EXPECT_TRUE(webToasts().empty());
}

// Below 9.0 the picker is a PeoplePickerNavigationController. Its rows are titled "given family",
// and no answer is sent until a row is tapped; meanwhile the bridge holds the helper in ct().
TEST_F(ContactBridgeTest, OneContactIsPickedThroughThePickerOfTheSystemVersion) {
    struct Case {
        const char* version;
        bool addressBook;
    } cases[] = {{"8.4", true}, {"9.0", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        answers->clear();
        platform::Device::setSystemVersion(c.version);
        bridge->contactOne(call(Json::object()));
        advance(1);
        auto p = picker();
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::dynamic_pointer_cast<platform::ui::PeoplePickerNavigationController>(p) != nullptr,
                  c.addressBook);
        ASSERT_EQ(p->rows().size(), 2u);
        EXPECT_EQ(p->rows()[0]->currentTitle(), "San Zhang");
        EXPECT_EQ(answerCount(), 0u);
        EXPECT_NE(bridge->ct(), nullptr);

        ASSERT_TRUE(uitest::tapOnScreen(p->rows()[0]));
        env.loop().runUntilIdle();
        Json expected = zhangSan;
        if (c.addressBook) {
            expected["id"] = "";
            expected["phones"] = Json::array({"+86 138-0000"});
        }
        // The picked row gives the same record shape as contactAll for that version, with the
        // address book's blank id and dropped empty phone.
        EXPECT_EQ(answeredJson(), expected);
        advance(1);
        EXPECT_EQ(picker(), nullptr) << "the picker went by itself";
        // After the first choice the picker has dismissed itself; a second selection is refused
        // and no second answer is sent.
        EXPECT_FALSE(p->selectContactAtIndex(1)) << "one choice only";
        EXPECT_EQ(answerCount(), 1u);
    }
}

// A cancelled pick answers success with "" like a refusal, but unlike a refusal it shows no toast.
TEST_F(ContactBridgeTest, CancelledPickAnswersAnEmptyTextWithoutToast) {
    for (const char* version : {"8.4", "11.0"}) {
        SCOPED_TRACE(version);
        answers->clear();
        platform::Device::setSystemVersion(version);
        bridge->contactOne(call(Json::object()));
        advance(1);
        ASSERT_NE(picker(), nullptr);
        ASSERT_TRUE(uitest::tapOnScreen(picker()->cancelButton()));
        advance(1);
        auto a = onlyAnswer();
        EXPECT_TRUE(a.success);
        EXPECT_EQ(a.text, "");
        EXPECT_TRUE(webToasts().empty());
        EXPECT_EQ(picker(), nullptr);
    }
}

// contactAll empties the bridge's ct slot, which drops the last strong reference to the older
// helper. The picker held it only weakly, so a later tap on the old picker has nobody to answer
// it.
TEST_F(ContactBridgeTest, ANewerContactCallLeavesAnOpenPickerUnanswered) {
    bridge->contactOne(call(Json::object()));
    advance(1);
    auto first = picker();
    ASSERT_NE(first, nullptr);
    std::weak_ptr<VQContact> older = bridge->ct();

    // later collects the new call's answers apart from the fixture's answers, so answerCount below
    // counts only the older call.
    auto later = std::make_shared<std::vector<std::optional<Json>>>();
    bridge->contactAll(Arg(Json::object(), [later](const std::optional<Json>& v) { later->push_back(v); }));
    EXPECT_EQ(bridge->ct(), nullptr) << "contactAll empties the slot";
    EXPECT_TRUE(older.expired()) << "the older helper is gone; the picker held it weakly";
    env.loop().runUntilIdle();
    ASSERT_EQ(later->size(), 1u);

    ASSERT_TRUE(uitest::tapOnScreen(first->rows()[1]));
    env.loop().runUntilIdle();
    EXPECT_EQ(answerCount(), 0u) << "nobody answers the older call";
}

}  // namespace
}  // namespace bridgetest
