/*
 * Serves one contacts bridge call. Each VQContact is held by a shared_ptr. go shows the
 * pre-permission prompt and, on consent, runs the work. That work is either one, which presents a
 * picker whose delegate is this object, or all, which reads every entry and answers a JSON list.
 * usesAddressBook picks the data source from the system version on every use. parseContact and
 * parseContactAB both build records through record, but they treat empty values and identifiers
 * differently.
 */
#include "services/vq_contact.h"

#include "bridge/bridge_result.h"
#include "platform/core/bundle.h"
#include "platform/core/localized.h"
#include "platform/core/text.h"
#include "platform/device/device.h"
#include "platform/ui/permission.h"
#include "ui/ui_helper.h"
#include "web/vq_web_view.h"
#include "web/vq_web_view_controller.h"

#include <cstdio>
#include <cstdlib>

using platform::Json;

namespace {

using platform::localized;

// The space is always inserted: family "" and given "Ann" give the name " Ann".
Json record(const std::string& id, const std::string& family, const std::string& given, Json phones, Json emails) {
    return Json{{"id", id},           {"name", family + " " + given}, {"familyName", family},
                {"givenName", given}, {"phones", std::move(phones)},  {"emails", std::move(emails)}};
}

}  // namespace

std::shared_ptr<VQContact> VQContact::initWithVMRAResponseCallback(BridgeCallback callback) {
    return std::make_shared<VQContact>(std::move(callback));
}

bool VQContact::usesAddressBook() {
    // The version read as a decimal number ("8.4", "10.3.1" reads 10.3).
    return platform::readDecimal(platform::Device::current().systemVersion) < 9.0;
}

void VQContact::go(std::function<void()> work, const std::shared_ptr<VQWebView>& web) {
    // The prompt's answer holds this strong reference, so the object stays alive until the person
    // responds, even if the caller has let go.
    auto self = shared_from_this();
    platform::ui::Permission::showContactsPrePermission(localized("pcontacts"), std::nullopt, localized("pn"),
                                                        localized("py"),
                                                        [self, work = std::move(work), web](bool granted) {
                                                            if (granted) {
                                                                // A consent with no work answers nothing.
                                                                if (work) work();
                                                                return;
                                                            }
                                                            // A refusal answers kBridgeOk with no value, then
                                                            // shows the toast.
                                                            callbackResult(kBridgeOk, std::nullopt, self->callback_);
                                                            UiHelper::toast(localized("pcontacts_n"), web);
                                                        });
}

void VQContact::one(const std::shared_ptr<VQWebView>& web) {
    // The work holds only a weak reference; go's capture keeps the object alive until the work
    // runs.
    std::weak_ptr<VQContact> weak = weak_from_this();
    go(
        [weak, web] {
            auto self = weak.lock();
            auto page = web ? web->viewController() : nullptr;
            // Without a web view or a page controller, nothing is presented and the page gets no
            // answer.
            if (!self || !page) return;
            std::shared_ptr<platform::ui::ContactListController> picker;
            if (usesAddressBook()) {
                auto people = std::make_shared<platform::ui::PeoplePickerNavigationController>();
                // Making this object the delegate routes the pick or cancel to the delegate
                // methods below, each of which answers the page.
                people->peoplePickerDelegate = self;
                picker = people;
            } else {
                auto contacts = std::make_shared<platform::ui::ContactPickerViewController>();
                contacts->delegate = self;
                picker = contacts;
            }
            page->presentViewController(picker, true);
        },
        web);
}

void VQContact::all(const std::shared_ptr<VQWebView>& web) {
    // Unlike one, the work holds a strong reference, so the object lives until the list has been
    // answered.
    auto self = shared_from_this();
    go(
        [self] {
            Json list = Json::array();
            std::string error;
            if (usesAddressBook()) {
                // The store reports a failure through error, and whatever was read is still
                // answered.
                auto people = platform::AddressBook::allPeople(&error);
                for (const auto& person : people)
                    if (auto r = parseContactAB(&person)) list.push_back(std::move(*r));
            } else {
                auto contacts = platform::AddressBook::allContacts(&error);
                for (const auto& contact : contacts)
                    if (auto r = parseContact(&contact)) list.push_back(std::move(*r));
            }
            // The page is told what could be read, as the store's enumeration does.
            if (!error.empty()) std::fprintf(stderr, "vqapp: contacts: %s\n", error.c_str());
            // The list is answered even on error; with nothing read, it is "[]".
            callbackText(jsonText(list), self->callback_);
        },
        web);
}

std::optional<Json> VQContact::parseContact(const platform::Contact* contact) {
    // A null input gives no record, and jsonText of that is what the picker answers.
    if (!contact) return std::nullopt;
    // Entries without a value are skipped; empty ones stay.
    auto texts = [](const std::vector<std::optional<std::string>>& entries) {
        Json list = Json::array();
        for (const auto& e : entries)
            if (e) list.push_back(*e);
        return list;
    };
    return record(contact->identifier, contact->familyName, contact->givenName, texts(contact->phoneNumbers),
                  texts(contact->emailAddresses));
}

std::optional<Json> VQContact::parseContactAB(const platform::AddressBookPerson* person) {
    if (!person) return std::nullopt;
    // The address book also drops empty texts: ["", "123"] becomes ["123"].
    auto texts = [](const std::vector<std::optional<std::string>>& entries) {
        Json list = Json::array();
        for (const auto& e : entries)
            if (e && !e->empty()) list.push_back(*e);
        return list;
    };
    // Address book entries carry no identifier, so "id" is empty, and a missing name reads as "".
    return record("", person->lastName.value_or(""), person->firstName.value_or(""), texts(person->phones),
                  texts(person->emails));
}

void VQContact::contactPicker(platform::ui::ContactPickerViewController&, const platform::Contact& contact) {
    // The contact is a reference here, so a record is always produced.
    callbackText(jsonText(parseContact(&contact)), callback_);
}

void VQContact::contactPickerDidCancel(platform::ui::ContactPickerViewController&) {
    // A cancel answers the empty text; the older picker does the same.
    callbackText(std::string(), callback_);
}

void VQContact::peoplePickerNavigationController(platform::ui::PeoplePickerNavigationController&,
                                                 const platform::AddressBookPerson& person) {
    callbackText(jsonText(parseContactAB(&person)), callback_);
}

void VQContact::peoplePickerNavigationControllerDidCancel(platform::ui::PeoplePickerNavigationController&) {
    callbackText(std::string(), callback_);
}
