#pragma once
// The address book: the person's contacts, read from a vCard file (versions
// 2.1, 3.0 and 4.0), and the picker screens that let them choose one.
//
// Where the contacts come from: the file named by the environment variable
// VQ_CONTACTS_FILE, else by the user default "VQContactsFile", else
// $XDG_DATA_HOME/<bundle id>/contacts.vcf. A missing file is an empty
// address book. Access is the privacy setting of platform/ui/permission.h
// (VQ_CONTACTS_ACCESS); the pickers, like the phone's, show the contacts
// without it.
//
// Two views of the same contacts, as the phone's two interfaces give them:
// Contact (the contacts store: identifier, names never absent) and
// AddressBookPerson (the older address book: absent names, no identifier).

#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/permission.h"
#include "platform/ui/scroll_view.h"
#include "platform/ui/view_controller.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct Contact {
    // The card's UID, else a digest of the card's text.
    std::string identifier;
    // Empty texts when the card has none.
    std::string familyName;
    std::string givenName;
    std::string middleName;
    // In the card's order; an absent entry is one without a value.
    std::vector<std::optional<std::string>> phoneNumbers;
    std::vector<std::optional<std::string>> emailAddresses;
};

struct AddressBookPerson {
    std::optional<std::string> firstName;
    std::optional<std::string> lastName;
    std::vector<std::optional<std::string>> phones;
    std::vector<std::optional<std::string>> emails;
};

class AddressBook {
public:
    static std::string filePath();
    static ui::AccessStatus authorizationStatus();
    // The system's access request (asks the person when undecided); the
    // answer comes on the main queue.
    static void requestAccess(std::function<void(bool granted)> done);

    // Every contact in the file's order. Without access, or when the file
    // cannot be read, none, and `error` (when given) says why; a missing
    // file is simply empty.
    static std::vector<Contact> allContacts(std::string* error = nullptr);
    // The same contacts as the older address book gives them.
    static std::vector<AddressBookPerson> allPeople(std::string* error = nullptr);
    static AddressBookPerson personFrom(const Contact& contact);

    // Reads a file regardless of access (the pickers do).
    static std::vector<Contact> readFile(const std::string& path, std::string* error = nullptr);
    // The cards of a vCard text; lines that cannot be read are skipped, and
    // bytes that are not UTF-8 become U+FFFD.
    static std::vector<Contact> parseVCards(const std::string& text);
};

namespace ui {

class ContactPickerViewController;
class PeoplePickerNavigationController;

class ContactPickerDelegate {
public:
    virtual ~ContactPickerDelegate() = default;
    virtual void contactPicker(ContactPickerViewController& picker, const Contact& contact) = 0;
    virtual void contactPickerDidCancel(ContactPickerViewController& picker) = 0;
};

class PeoplePickerNavigationControllerDelegate {
public:
    virtual ~PeoplePickerNavigationControllerDelegate() = default;
    virtual void peoplePickerNavigationController(PeoplePickerNavigationController& picker,
                                                  const AddressBookPerson& person) = 0;
    virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& picker) = 0;
};

// The list both pickers show: a bar with the title "Contacts" and a
// "Cancel" button, then one row per contact. A choice or the cancel button
// dismisses the picker (animated) and tells its delegate, once.
class ContactListController : public ViewController {
public:
    static constexpr double kBarHeight = 44;
    static constexpr double kRowHeight = 44;

    // The contacts listed (read when the view loads).
    const std::vector<Contact>& contacts() const { return contacts_; }
    std::shared_ptr<Button> cancelButton() const { return cancel_; }
    const std::vector<std::shared_ptr<Button>>& rows() const { return rows_; }
    // A row's text: the given and family names, else the first e-mail
    // address or phone number, else "No Name".
    static std::string displayName(const Contact& contact);

    // What a tap on a row or on "Cancel" does; false once one was made
    // (or for a row that does not exist).
    bool selectContactAtIndex(std::size_t index);
    bool cancel();

    // Escape cancels, as the "Cancel" button does; the list has no default
    // action for Return.
    bool ownsKeyboard() const override { return true; }
    void keyPressed(Key key) override;

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;

protected:
    virtual void didSelect(const Contact& contact) = 0;
    virtual void didCancel() = 0;

private:
    bool finish();
    std::vector<Contact> contacts_;
    std::shared_ptr<View> bar_;
    std::shared_ptr<Label> title_;
    std::shared_ptr<Button> cancel_;
    std::shared_ptr<ScrollView> list_;
    std::shared_ptr<Label> empty_;
    std::vector<std::shared_ptr<Button>> rows_;
    bool done_ = false;
};

// The contacts store's picker. Holds its delegate weakly.
class ContactPickerViewController : public ContactListController {
public:
    std::weak_ptr<ContactPickerDelegate> delegate;

protected:
    void didSelect(const Contact& contact) override;
    void didCancel() override;
};

// The older address book's picker. Holds its delegate weakly.
class PeoplePickerNavigationController : public ContactListController {
public:
    std::weak_ptr<PeoplePickerNavigationControllerDelegate> peoplePickerDelegate;

protected:
    void didSelect(const Contact& contact) override;
    void didCancel() override;
};

}  // namespace ui
}  // namespace platform
