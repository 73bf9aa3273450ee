// The contacts file: vCards read into contacts and the address book's people.

#include "fuzz_input.h"
#include "platform/device/address_book.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::AddressBook;
    for (const auto& contact : AddressBook::parseVCards(fuzz::text(data, size))) AddressBook::personFrom(contact);
    return 0;
}
