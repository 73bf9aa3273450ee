#pragma once
// The contacts of one bridge call: after the pre-permission prompt, either
// the picker for one contact or the reading of all of them, answered to
// the page as the JSON text of a record or of a list of records.
//
// Below system version 9.0 the older address book serves (its picker and
// records: no identifiers, empty numbers left out); from 9.0 on the
// contacts store does.
//
// A record: {"id", "name" (family name, a space, given name), "familyName",
// "givenName", "phones": [...], "emails": [...]}.

#include "bridge/arg.h"
#include "platform/core/json.h"
#include "platform/device/address_book.h"

#include <functional>
#include <memory>
#include <optional>

class VQWebView;

class VQContact : public std::enable_shared_from_this<VQContact>,
                  public platform::ui::ContactPickerDelegate,
                  public platform::ui::PeoplePickerNavigationControllerDelegate {
public:
    explicit VQContact(BridgeCallback callback) : callback_(std::move(callback)) {}
    static std::shared_ptr<VQContact> initWithVMRAResponseCallback(BridgeCallback callback);

    // Lets the person pick one contact in a picker presented by the web
    // view's page controller.
    void one(const std::shared_ptr<VQWebView>& web);
    // Answers every contact.
    void all(const std::shared_ptr<VQWebView>& web);
    // The permission step, then the work; a refusal answers an empty text
    // and shows the "pcontacts_n" toast in the web view. The step and the
    // work keep this object alive.
    void go(std::function<void()> work, const std::shared_ptr<VQWebView>& web);

    // Records; absent for an absent input.
    static std::optional<platform::Json> parseContact(const platform::Contact* contact);
    static std::optional<platform::Json> parseContactAB(const platform::AddressBookPerson* person);

    // Whether the older address book serves (system version below 9.0).
    static bool usesAddressBook();

    const BridgeCallback& callback() const { return callback_; }

    // Picker delegates: each answers the page once.
    void contactPicker(platform::ui::ContactPickerViewController& picker, const platform::Contact& contact) override;
    void contactPickerDidCancel(platform::ui::ContactPickerViewController& picker) override;
    void peoplePickerNavigationController(platform::ui::PeoplePickerNavigationController& picker,
                                          const platform::AddressBookPerson& person) override;
    void peoplePickerNavigationControllerDidCancel(platform::ui::PeoplePickerNavigationController& picker) override;

private:
    BridgeCallback callback_;
};
