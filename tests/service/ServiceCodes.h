#pragma once
// Message codes of the central servers' conversations.

#include <cstdint>

namespace velodar::testservice::code {

// Shared by the list, cash and authentication conversations.
constexpr uint16_t kLogout = 5;
constexpr uint16_t kLogin = 1001;
constexpr uint16_t kLoginAnswer = 1002;
constexpr uint16_t kKeepAlive = 3000;

// List server.
constexpr uint16_t kListRequest = 2001;
constexpr uint16_t kListPage = 2003;
constexpr uint16_t kAccountRecord = 2007;
constexpr uint16_t kBalance = 2013;
constexpr uint16_t kPowerMode = 2015;
constexpr uint16_t kNoteSend = 2017;
constexpr uint16_t kNoteArrival = 2019;
constexpr uint16_t kNotice = 4000;

// Cash server.
constexpr uint16_t kPointCheck = 2001;
constexpr uint16_t kPointCheckAnswer = 2003;
constexpr uint16_t kPayment = 2005;
constexpr uint16_t kPaymentAnswer = 2007;
constexpr uint16_t kBalanceRequest = 2013;

// Authentication server: a ticket request (kLogin) and its answer (kLoginAnswer).

} // namespace velodar::testservice::code
