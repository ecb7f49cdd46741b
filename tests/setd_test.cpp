// The parts of the set's daemon that need no process: reading requests, private data, limits of what is kept.

#include <sys/syscall.h>

#include <ctime>

#include "base/program.h"
#include "base/running_time.h"
#include "c_handle.h"
#include "cleaning/cleanup.h"
#include "cleaning/hoards.h"
#include "cleaning/leftovers.h"
#include "packages/package_store.h"
#include "set_paths.h"
#include "setd/deep_clean.h"
#include "setd/privileges.h"
#include "setd/report.h"
#include "setd/report_results.h"
#include "setd/request.h"
#include "setd/scrubber.h"
#include "support/files.h"
#include "support/fork.h"
#include "support/growth.h"
#include "support/process.h"

namespace {

using namespace setd;
using namespace cleaning;

void SetAge(const std::string& setPath, time_t seconds) {
  const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, SystemPath(setPath).c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << setPath;
}

/// As if the daemon had watched the set run for so long, with the clock in step.
void HasRunFor(time_t seconds) {
  const time_t now = time(nullptr);
  std::string text = "another 0 " + std::to_string(seconds) + "\n";
  for (time_t at = 0; at <= seconds; at += 3600)
    text += std::to_string(at) + " " + std::to_string(now - seconds + at) + "\n";
  WriteFile(set_paths::kSetdState + std::string("/running_time"), text);
}

TEST(SetdRequest, IsReadOrRefusedAndGoes) {
  constexpr auto kReady = ReadState::kReady, kIncomplete = ReadState::kIncomplete, kRefused = ReadState::kRefused;
  const std::string measure = "calcAppDataCacheSize_";
  const struct {
    std::string trigger, text, payload;
    ReadState first, last;  // while a writer may still be at it, and when it has had its time
    std::string ids;
  } kCases[] = {
      {"killApp", "", "org.a\n", kReady, kReady, "org.a "},
      {"killApp", "", "", kIncomplete, kRefused, ""},
      {"killApp", "", "org.a", kIncomplete, kRefused, ""},
      {"killApp", "", "org.a|b\n", kRefused, kRefused, ""},
      {"killApp", "", "../../etc\n", kRefused, kRefused, ""},
      {"killApp", "", "org.a\norg.b\n", kRefused, kRefused, ""},
      {"killApp", "", std::string("org.a\0\n", 7), kRefused, kRefused, ""},
      {"killApp", "", std::string(5000, 'a') + "\n", kRefused, kRefused, ""},
      {"clearAppCache", "", "org.a|b\n", kReady, kReady, "org.a b"},
      {"clearAppCache", "", "org.a\n", kRefused, kRefused, ""},
      {"clearAppCache", "", "org.a|b|c\n", kRefused, kRefused, ""},
      {measure + "b", "org.a|b\n", "", kReady, kReady, "org.a b"},
      {measure + "b", "", "org.a|b\n", kIncomplete, kReady, "org.a b"},
      {measure + "b", "org.a|c\n", "org.a|b\n", kRefused, kRefused, ""},
      {measure, "org.a|\n", "", kRefused, kRefused, ""},
      {"memBoost", "", "", kReady, kReady, " "},
      {"CleanAll.txt", "CleanUp\n", "", kReady, kReady, " "},
      {"CleanHoards.txt", "journals core_dumps\n", "", kReady, kReady, " "},
      {"CleanHoards.txt", "journals homes\n", "", kIncomplete, kRefused, ""},
      {"CleanHoards.txt", "journals", "", kIncomplete, kRefused, ""},
      {"CleanAll.txt", "CleanUp now\n", "", kIncomplete, kRefused, ""},
      {"somethingElse", "", "", ReadState::kNoRequest, ReadState::kNoRequest, ""},
  };
  for (const auto& each : kCases) {
    SCOPED_TRACE(each.trigger + ": \"" + each.text + "\" \"" + each.payload.substr(0, 40) + "\"");
    const std::string trigger = set_paths::kTagerRequests + ("/" + each.trigger);
    WriteFile(trigger, each.text);
    WriteFile(set_paths::kTager + ("/" + each.trigger), each.payload);
    Request request;
    std::string problem;
    EXPECT_EQ(ReadRequest(each.trigger, false, request, problem), each.first);
    EXPECT_EQ(ReadRequest(each.trigger, true, request, problem), each.last);
    EXPECT_EQ(problem.empty(), each.last != kRefused);
    if (each.last == kReady) {
      EXPECT_EQ(request.packageId + " " + request.appId, each.ids);
      EXPECT_TRUE(RemoveServed(request));
    } else {
      EXPECT_TRUE(RemoveRefused(each.trigger));
    }
    // The end of a deep clean says that it was done; of another file nobody knows whose it is.
    const bool stays = each.last != kReady && (each.trigger == "CleanAll.txt" || each.last == ReadState::kNoRequest);
    EXPECT_EQ(Exists(trigger), stays);
  }
}

TEST(SetdRequest, LinksFoldersAndLaterPayloadsAreNotTaken) {
  Request request;
  std::string problem;
  WriteFile("/home/owner/secret", "org.a\n");
  const std::string trigger = "/tmp/tager/req/killApp", payload = "/tmp/tager/killApp";
  fs::create_symlink(SystemPath("/home/owner/secret"), SystemPath(payload));
  WriteFile(trigger, "");
  EXPECT_EQ(ReadRequest("killApp", false, request, problem), ReadState::kRefused);
  EXPECT_TRUE(RemoveRefused("killApp"));
  EXPECT_FALSE(Exists(payload));
  EXPECT_TRUE(Exists("/home/owner/secret"));

  fs::create_directory(SystemPath(trigger));
  EXPECT_EQ(ReadRequest("killApp", true, request, problem), ReadState::kRefused);
  EXPECT_FALSE(RemoveRefused("killApp"));
  fs::remove(SystemPath(trigger));

  WriteFile(payload, "org.a\n");
  WriteFile(trigger, "");
  ASSERT_EQ(ReadRequest("killApp", false, request, problem), ReadState::kReady);
  WriteFile(payload, "org.b\n");
  EXPECT_TRUE(RemoveServed(request));
  EXPECT_TRUE(Exists(payload));
  EXPECT_TRUE(Exists(trigger));
}

TEST(SetdRequest, AnswersOutliveAnInterruptionButNotTheirTime) {
  const std::string answer = "/tmp/tager/appDataCacheSize_", ack = "/tmp/tager/ack/appDataCacheSize_";
  const struct {
    std::string app;
    bool hasResult, isRequested;
    time_t age;  // by the clock, which says nothing
    bool isFinished;
  } kCases[] = {
      {"lacksAck", true, false, 5, true},        {"of1970", true, false, time(nullptr) - 60, true},
      {"ofTomorrow", true, false, -86400, true}, {"requested", true, true, 5, false},
      {"noResult", false, false, 5, false},
  };
  for (const auto& each : kCases) {
    WriteFile(answer + each.app + "#ack", "");
    SetAge(answer + each.app + "#ack", each.age);
    if (each.isRequested) WriteFile("/tmp/tager/req/calcAppDataCacheSize_" + each.app, "p|" + each.app + "\n");
    if (!each.hasResult) continue;
    WriteFile(answer + each.app, "1|2");
    SetAge(answer + each.app, each.age);
  }
  WriteFile(answer + "half#ack#abcdef", "");
  FinishInterrupted();
  EXPECT_FALSE(Exists(answer + "half#ack#abcdef"));
  for (const auto& each : kCases) {
    EXPECT_EQ(Exists(ack + each.app), each.isFinished) << each.app;
    EXPECT_FALSE(Exists(answer + each.app + "#ack")) << each.app;
  }
  const auto start = std::chrono::steady_clock::now();
  for (const int seconds : {0, 29}) EXPECT_TRUE(RemoveOldAnswers(start + std::chrono::seconds(seconds)));
  for (const auto& each : kCases) {
    EXPECT_EQ(Exists(answer + each.app), each.hasResult) << each.app;
    EXPECT_EQ(Exists(ack + each.app), each.isFinished) << each.app;
  }
  WriteFile(answer + "requested", "3|4");
  SetAge(answer + "requested", 7);
  fs::remove(SystemPath(ack + "lacksAck"));
  EXPECT_TRUE(RemoveOldAnswers(start + std::chrono::seconds(30))) << "some are new";
  for (const char* young : {"lacksAck", "requested"}) EXPECT_TRUE(Exists(answer + young)) << young;
  EXPECT_FALSE(Exists(answer + "of1970") || Exists(ack + "of1970") || Exists(answer + "ofTomorrow"));
  EXPECT_FALSE(RemoveOldAnswers(start + std::chrono::seconds(61)));
  for (const auto& each : kCases) EXPECT_FALSE(Exists(answer + each.app)) << each.app;
}

TEST(SetdRequest, WhatWasAskedAgainMeanwhileIsNotAnsweredButStands) {
  const std::string name = "calcAppDataCacheSize_a", answer = "/tmp/tager/appDataCacheSize_a",
                    ack = "/tmp/tager/ack/appDataCacheSize_a";
  const std::string payload = "/tmp/tager/" + name, trigger = "/tmp/tager/req/" + name;
  const std::vector<std::vector<std::string>> rewritten = {{}, {payload}, {trigger}, {payload, trigger}};
  for (const auto& files : rewritten) {
    const bool again = !files.empty();
    for (const std::string& file : {payload, trigger}) {
      WriteFile(file, "org.a|a\n");
      SetAge(file, 5);
    }
    Request request;
    std::string problem;
    ASSERT_EQ(ReadRequest(name, false, request, problem), ReadState::kReady);
    for (const std::string& file : files) WriteFile(file, "org.a|a\n");
    EXPECT_TRUE(PublishAnswer(request, 1, 2, problem)) << problem;
    EXPECT_EQ(Exists(trigger), again) << files.size();
    for (const std::string& file : {answer, ack}) EXPECT_NE(Exists(file), again) << file << files.size();
    for (const std::string& file : {answer, ack}) fs::remove(SystemPath(file));
  }
}

TEST(SetdScrubber, ReplacesWhatIsPrivateAndNothingElse) {
  const struct {
    const char* text;
    const char* clean;
  } kCases[] = {
      {"a8:5e:45:01:02:ff and A8-5E-45-01-02-FF", "<mac-1> and <mac-1>"},
      {"again A8:5E:45:01:02:FF, wlx112233445566 up", "again <mac-1>, wlx<mac-2> up"},
      {"local 127.0.0.1, ::1 and 0.0.0.0", "local 127.0.0.1, ::1 and 0.0.0.0"},
      {"essid:\"My Home Net\" ssid=My Home Net", "essid:\"<ssid-1>\" ssid=<ssid-1>"},
      {"joined my home net", "joined <ssid-1>"},
      {"user MIRA said mirabelle", "user <user-1> said mirabelle"},
      {"/home/owner/share/Trevlin/DB/solution.db", "/home/owner/share/Trevlin/DB/solution.db"},
      {"/opt/usr/home/owner/content/Letter.pdf", "<path-1>"},
      {"network \"VillaKlaus\" and access point 'ApNet'", "network \"<ssid-2>\" and access point '<ssid-3>'"},
      {"/media/maria/USB/x user=maria user=owner", "<path-2> user=<user-2> user=owner"},
  };
  Scrubber scrubber(std::vector<Scrubber::Secret>{{"user", "mira"}});
  for (const auto& each : kCases) scrubber.Learn(each.text);
  for (const auto& [text, clean] : kCases) EXPECT_EQ(scrubber.Clean(text), clean) << text;
}

/// A wireless key or a checksum, for which rows have "HEX64".
const std::string kHex64 = "0123456789abcdef0123456789abcdef0123456789abcdeffedcba9876543210";

std::string WithHex64(std::string text) {
  for (size_t at = 0; (at = text.find("HEX64", at)) != text.npos;) text.replace(at, 5, kHex64);
  return text;
}

/// What cleans one text; it knows a user, a serial number and a wireless name.
std::string Cleaned(const std::string& text) {
  Scrubber scrubber({{"user", "mira"},
                     {"serial", "0VX5A1K0001X"},
                     {"ssid", "Attic Net"},
                     {"ssid", "Café Nord"},
                     {"mac", "123456789012"}});
  scrubber.Learn(text);
  return scrubber.Clean(text).value_or("");
}

TEST(SetdScrubber, KnowsTheSpellingsOfRealLogs) {
  const struct {
    const char* text;
    const char* clean;
  } kCases[] = {
      {R"(wifi_password = "two words, and more")", R"(wifi_password = "<secret-1>")"},
      {R"({\"psk\":\"Hunter22\",\"x\":1})", R"({\"psk\":\"<secret-1>\",\"x\":1})"},
      {"password=Hunt,er;22&x user=maria", "password=<secret-1> user=<user-1>"},
      {R"(psk=Hunter22,ssid="Home")", R"(psk=<secret-1>,ssid="<ssid-1>")"},
      {"<password>Hunter 22</password><x>1</x>", "<password><secret-1></password><x>1</x>"},
      {"Password for network Attic was set to Hunter22", "Password for network Attic was set to <secret-1>"},
      {"Authorization: Bearer Hunter22.x-y_z==", "Authorization: Bearer <secret-1>"},
      {R"(Authorization: Digest username="maria", nonce="22", response="Hunter22")",
       "Authorization: Digest <secret-1>"},
      {"using bearer Hunter22xyz for it", "using bearer <secret-1> for it"},
      {"Cookie: sid=Hunter22; lang=de", "Cookie: <secret-1>"},
      {"GET https://maria:Hunter22@example.org:8080/a?token=Hunter23&lang=de",
       "GET https://<user-1>:<secret-1>@example.org:8080/a?token=<secret-2>&lang=de"},
      {"ftp://maria@example.org/x rtsp://:Hunter22@cam/1 http://maria:p@ss:w@example.org/",
       "ftp://<user-1>@example.org/x rtsp://:<secret-1>@cam/1 http://<user-1>:<secret-2>@example.org/"},
      {"run --password Hunter22 --wifi-psk 'Hunter 23' --token=Hunter24 -v",
       "run --password <secret-2> --wifi-psk '<secret-3>' --token=<secret-1> -v"},
      {R"(["run","--password","Hunter22","-p","Hunter23"])", R"(["run","--password","<secret-1>","-p","<secret-2>"])"},
      {"sshpass -p 12345 ssh x; mysql -uroot -p12345 db", "sshpass -p <secret-1> ssh x; mysql -uroot -p<secret-1> db"},
      {"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.abc-def_ghi", "<secret-1>"},
      {R"(user=maria "username":"maria" login: maria)", R"(user=<user-1> "username":"<user-1>" login: <user-1>)"},
      {"Accepted password for maria from 203.0.113.9 port 22", "Accepted password for <user-1> from <ip-1> port 22"},
      {"mail mira.k@example.org mira.k%40example.org mail%3Dmaria%2Btv%2540example.org&x jürgen@exämple.de",
       "mail <mail-1> <mail-1> mail%3D<mail-2>&x <mail-3>"},
      {"a8:5e:45:01:02:ff a8-5E-45-01-02-FF A85E450102FF a85e.4501.02ff a8%3A5e%3A45%3A01%3A02%3Aff usb-a85e450102ff "
       "dev_a8_5e_45_01_02_ff",
       "<mac-1> <mac-1> <mac-1> <mac-1> <mac-1> usb-<mac-1> dev_<mac-1>"},
      {"192.168.1.20/24 192.168.001.020 192.168.1.20_eth0 192.168.1.20.50512 > 10.0.0.1.443: ip=192.168.1.20,",
       "<ip-1>/24 <ip-2> <ip-1>_eth0 <ip-1>.50512 > <ip-3>.443: ip=<ip-1>,"},
      {"fe80::1: no route, iface:2001:db8::1 [2001:db8::1]:443 ::ffff:192.168.1.20 fe80::a85e:45ff:fe01:2ff%wlan0 "
       "2001:DB8:0:0:0:0:0:1/64 add:2001:db8::2 %5B2001%3Adb8%3A%3A1%5D 2001:db8::",
       "<ip-1>: no route, iface:<ip-2> [<ip-2>]:443 <ip-3> <ip-4>%wlan0 <ip-5>/64 <ip-6> %5B<ip-2>%5D <ip-7>"},
      {"id_6f1c2a34-5b6d-4e8f-9a0b-112233445566-x 6f1c2a345b6d4e8f9a0b112233445566", "id_<id-1>-x <id-2>"},
      {R"(S/N 0VX5A9, sn:0VX5A9 <serial>0VX5A9</serial> "serialNumber":"0VX5A9" dev0VX5A1K0001Xusb serial is 0VX5A9)",
       R"(S/N <serial-1>, sn:<serial-1> <serial><serial-1></serial> "serialNumber":"<serial-1>" dev<serial-2>usb serial is <serial-1>)"},
      {R"(Attic Net, Attic%20Net Attic+Net attic\x20net 4174746963204e6574)",
       "<ssid-1>, <ssid-1> <ssid-1> <ssid-1> <ssid-1>"},
      {"home=%2Fhome%2Fmira%2Fx <mira>", "home=%2Fhome%2F<user-1>%2Fx <<user-1>>"},
      {"wifi password for Attic: hunter2", "wifi password for Attic: <secret-1>"},
      {"pin code: 4711, PIN 4711 entered (PIN-Code 4712)",
       "pin code: <secret-1>, PIN <secret-1> entered (PIN-Code <secret-2>)"},
      {"credentials: mira / hunter2, credential=(maria:hunter3)",
       "credentials: <user-1> / <secret-1>, credential=(<user-2>:<secret-2>)"},
      {"got ghp_0a1B2c3D4e5F6a7B8c9D0e1F2a3B4c5D6e7F%20AKIA0A1B2C3D4E5F6A7B", "got <secret-1>%20<secret-2>"},
      {"a8 5e 45 01 02 ff, iface A8 5E 45 01 02 FF up", "<mac-1>, iface <mac-1> up"},
      {"maria(at)example.org, maria [at] example.org or maria@example.org", "<mail-1>, <mail-1> or <mail-1>"},
      {R"("url":"x?password\u003dGeheim79\u0026user\\u003dmaria")", R"("url":"x?password=<secret-1>&user=<user-1>")"},
      {R"(Caf\u00e9 Nord, Caf\\u00E9 Nord, caf%C3%A9+nord {"ssid":"\ud83d\ude00 Haus"} then \uD83D\uDE00 haus)",
       R"(<ssid-2>, <ssid-2>, <ssid-2> {"ssid":"<ssid-1>"} then <ssid-1>)"},
      {"Password (hunter2), password [Hunter22] PIN (4711)",
       "Password (<secret-1>), password [<secret-2>] PIN (<secret-3>)"},
      {"password:\n  hunter two\nPIN:\n4711\nend", "password:\n  <secret-1> two\nPIN:\n<secret-2>\nend"},
      {R"({"out":"Password:\nhunter\n"} "psk":)"
       "\r\n\t\"two words\"",
       R"({"out":"Password:\n<secret-1>\n"} "psk":)"
       "\r\n\t\"<secret-2>\""},
      {"mac 123456789012 enx210987654321 from 123456789012", "mac <mac-2> enx<mac-1> from <mac-2>"},
      {R"({"d":"50%\nssid \"Home Net\" joined, ssid \\\"A\\\" with psk \\\"Geheim\\\""} then home net)",
       R"({"d":"50%\nssid \"<ssid-1>\" joined, ssid \\\"<ssid-2>\\\" with psk \\\"<secret-1>\\\""} then <ssid-1>)"},
      {R"({"d":"password:\tGeheim, PASSWORD\tGeheim2"} PASSWORD	Geheim)",
       R"({"d":"password:\t<secret-1>, PASSWORD\t<secret-2>"} PASSWORD	<secret-1>)"},
      {R"({"name":"ssid","value":"Home Net"} "ssid":{"value":"Attic"} home net)",
       R"({"name":"ssid","value":"<ssid-1>"} "ssid":{"value":"<ssid-2>"} <ssid-1>)"},
      {R"({"name":"password","value":"Geheim"} {"type":"x", "value": "Geheim2", "name": "wifi.password"})",
       R"({"name":"password","value":"<secret-1>"} {"type":"x", "value": "<secret-2>", "name": "wifi.password"})"},
      {R"(<param name="password" value="Geheim"/><Token value="Geheim2"/> "password":{"type":"x","value":"Geheim"})",
       R"(<param name="password" value="<secret-1>"/><Token value="<secret-2>"/> "password":{"type":"x","value":"<secret-1>"})"},
      {"password=\\\nGeheim\npass_word=Geheim pass-phrase: Geheim2 password|Geheim2",
       "password=\\\n<secret-1>\npass_word=<secret-1> pass-phrase: <secret-2> password|<secret-2>"},
      {"password was changed from Geheim to Streng, changed the password from \"a b\" to 'Geheim'",
       "password was changed from <secret-2> to <secret-1>, changed the password from \"<secret-3>\" to '<secret-2>'"},
      {"mot de passe\xc2\xa0: Geheim contraseña=Geheim contrase%C3%B1a: Geheim senha: Geheim2",
       "mot de passe\xc2\xa0: <secret-1> contraseña=<secret-1> contrase%C3%B1a: <secret-1> senha: <secret-2>"},
      {"+49 151 12345678, +1 (555) 471-1234 or tel:%2B4915112345678", "<phone-1>, <phone-2> or tel:<phone-1>"},
  };
  for (const auto& [text, clean] : kCases) {
    EXPECT_EQ(Cleaned(WithHex64(text)), clean) << text;
    EXPECT_EQ(Cleaned(clean), clean) << "again";
  }
}

TEST(SetdScrubber, LeavesOrdinaryTextAlone) {
  const char* const kTexts[] = {
      "the password is wrong, the token is expired and no passphrase is set",
      "Password authentication is disabled; password is required by the server",
      "tokens: 5, tokenizer=fast, bypass=1 compass: on, passive=1",
      "pinctrl core: initialized pinctrl subsystem, GPIO pin 17 is low, pins: 40",
      "key=KEY_VOLUMEUP code=115 keycode: 30",
      "mkdir -p /var/lib/x; ps -p 1234 -o comm; journalctl -p err -u NetworkManager; ssh -p 2222 x",
      "the user interface is ready for user input by user request; user agent, user space",
      "at 12:34:56.789 std::chrono::seconds ab::cd Cafe::Add() x::y 03:19:25",
      "user@1000.service: Succeeded. getty@tty1.service wpa_supplicant@wlan0.service icon@2x.png",
      "bearer is connected, basic authentication is off, basic functionality",
      "0x00000000ffff8880 12345678901234 0123456789ab1",
      R"({"password":null,"pin":false,"token":""})",
      "password: ******** token: (none)",
      "secret service started; the access key page; unexpected token: '}'",
      "2026-11-21T03:19:25.132+01:00 VX55A100 10000001, CPU user: 12.5 system: 3.1, USB 2.0, 4-2:1.0: new, 00:1f.2",
      "WPA: Key negotiation completed [PTK=CCMP GTK=CCMP]",
      "pin 4 of the connector, pins 12-15 configured, PIN entry dialog shown, pin 2024-11-21, PIN 4711.5",
      "auth: bearer token refreshed, bearer: connected, \"bearer\": \"/org/modem1/Bearer/0\"",
      "hex dump: 00 11 22 33 44 55, a8 5e 45 01 02 ff 07 and 07 a8 5e 45 01 02 ff 08",
      "build ip-tables, ip-1-2-3-4-5, ip-127-0-0-1, main (at) file.cpp, crash [at] 12",
      "sha256: HEX64, sha256sum of a.deb is HEX64",
      "SHA256 (a.deb) = HEX64; checksum mismatch: expected HEX64; commit HEX64",
      "connected with password authentication, using password file, with a password from the keyring, "
      "using password derived keys, with the second passphrase struct",
      "Password (optional), password (8..63 characters), PIN (4 digits), network key 128-bit",
      "password for maria: accepted, token for request: refresh done, credentials: 2 / 5 read, credentials: none / "
      "none",
      "password:\nand nothing else\ntoken:\n  type: fast\nPIN:\n  null",
      "at +01:00, +12345678 bytes, +0x1a0/0x3c0, [ +0.000012 ], +1234567890.5 s, +100-200-300",
      "wrong password entered, invalid password length, wrong password attempt from a, wrong password count is 3",
      R"({"name":"volume","value":"5"} <param name="token" type="x"/> {"password":null,"value":5} token value="5")",
      R"({"label":"password"},{"value":"5"} say \"no\" to C:\\temp\\new, \/a\/b, \u0022x\u0022, 100%25 and %d)",
      "password|passwd|secret, authentication: password|publickey, unexpected token \"else\"",
      "the token bucket, secret key aes-256-gcm, token /a/b1c2d3e4f, token https://a.b/c1d2e3, Desenha: x",
      "mysql --protocol=tcp -P 3306 db, password was reset from settings, \"a\" <b@c> or \"x\"@y",
  };
  for (const char* text : kTexts) EXPECT_EQ(Cleaned(WithHex64(text)), WithHex64(text));
}

// Of the processor, for 30 KB. A sanitizer makes each of the thousands of matches slow, but not the search for them.
#ifdef __SANITIZE_ADDRESS__
constexpr double kLongestMs = 600;
#else
constexpr double kLongestMs = 100;
#endif

TEST(SetdScrubber, TakesNoTimeOverLinesThatAreMadeToTakeLong) {
  std::istringstream parts(
      "a|%4|a@|1.|ff:|password |password=x,|sn=|ssid='|://a:|password for |--password=x\\|mysql -|\\\"|deadbeef-|"
      "password for a:|password:\n |password (|with password |sha256 |a [at] |aa |\\u003d|ip-1-2-3-|credentials: a/|"
      "deadbeef|ghp_|\\\"|\\|%25|%20|%41|{\"value\":\"|value=\"a\" name=\"|name=\"password\" |password from |password "
      "changed from |"
      "password\t|token a|wrong password |mysql,-p|\"a|+1 1|+1-|<token |set password from a to ");
  for (std::string part; std::getline(parts, part, '|');)
    for (const char* end : {"", "@", "=", "\"", " is x", "1"}) {
      std::string line;
      while (line.size() < 30000) line += part;
      const auto now = [] {
        timespec used{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
        return static_cast<double>(used.tv_sec) * 1e3 + static_cast<double>(used.tv_nsec) / 1e6;
      };
      const double before = now();
      EXPECT_NE(Cleaned(line + end), "") << part << end;
      EXPECT_LT(now() - before, kLongestMs) << part << end;
    }
}

TEST(SetdScrubber, ReplacesWhatIsPrivateOfAnyLengthInProportionToIt) {
  for (const char* kind : {"user", "ssid", "serial"}) {
    const auto clean = [&](size_t size) {
      std::string text;
      while (text.size() < size) text += "a b-";
      EXPECT_EQ(Scrubber({{kind, text}}).Clean("x " + text + " y\nz"), "x <"s + kind + "-1>\nz");
      EXPECT_EQ(Scrubber({{kind, text + "c"}}).Clean("x:" + text.substr(0, 200)), "x:" + text.substr(0, 200));
    };
    EXPECT_LT(GrowthOf(clean, 30000), kLinear) << kind;
  }
}

TEST(SetdReports, AreKeptWithinNumberSizeAndAgeWhateverTheClockSays) {
  const std::string folder = set_paths::kReportsDir + std::string("/");
  const auto pathOf = [&](int number) { return folder + "report-" + std::to_string(number) + ".tar.zst"; };
  const auto add = [&](int number, size_t bytes, time_t age) {
    WriteFile(pathOf(number), "");
    fs::resize_file(SystemPath(pathOf(number)), bytes);
    SetAge(pathOf(number), age);
  };
  WriteFile(folder + "notes.txt", "");
  SetAge(folder + "notes.txt", kMaxReportAge * 2);
  WriteFile(folder + "report-9.tar.zst#abcdef", "what a kill has left");
  SetAge(folder + "report-9.tar.zst#abcdef", -kMaxReportAge);
  HasRunFor(kMaxReportAge * 2);
  add(2, 10, 500);
  add(1, 10, time(nullptr) - 10);  // of 1970
  EXPECT_EQ(PruneReports(), 0) << "they have come just now";
  EXPECT_FALSE(Exists(folder + "report-9.tar.zst#abcdef"));
  // The clock has gone back since; what comes later is later all the same.
  for (int number = 3; number <= 23; ++number) {
    add(number, 10, kMaxReportAge + 60 * number);
    EXPECT_EQ(PruneReports(), number > 20 ? 1 : 0) << number;
  }
  EXPECT_FALSE(Exists(pathOf(1)) || Exists(pathOf(2)) || Exists(pathOf(3)));
  EXPECT_TRUE(Exists(pathOf(4)) && Exists(pathOf(23)));
  add(24, 20 << 20, 100);
  EXPECT_EQ(PruneReports(), 1);
  add(25, 20 << 20, 5000);
  EXPECT_EQ(PruneReports(), 20);
  EXPECT_TRUE(Exists(pathOf(25)) && !Exists(pathOf(24)));
  EXPECT_TRUE(Exists(folder + "notes.txt"));
  const auto running = RunningSeconds();
  for (const auto& [since, goes] :
       {std::pair(running - kMaxReportAge + 60, false), {running - kMaxReportAge - 60, true}}) {
    WriteFile(set_paths::kSetdState + std::string("/reports"), std::to_string(since) + " report-25.tar.zst\n");
    EXPECT_EQ(PruneReports(), goes ? 1 : 0) << since;
  }
}

TEST(SetdReports, WhatWasToldLastStaysWhateverTheClockSays) {
  const std::string folder = set_paths::kReportResults + std::string("/");
  for (int number = 1; number <= 102; ++number) {
    const std::string trigger = "SOUND-" + std::to_string(number) + ".log";
    PublishResult(trigger, "", "a problem");
    if (number <= 100) SetAge(folder + trigger, -86400 - number);
    EXPECT_TRUE(Exists(folder + "SOUND-101.log") || number < 101);
  }
  EXPECT_FALSE(Exists(folder + "SOUND-1.log") || Exists(folder + "SOUND-2.log"));
  EXPECT_TRUE(Exists(folder + "SOUND-3.log"));
}

TEST(SetdRunningTime, GoesOnFromStartToStartAndKnowsTheLowestOfTheClock) {
  const std::string file = set_paths::kSetdState + std::string("/running_time");
  constexpr time_t kHours = 3600;
  const time_t now = time(nullptr);
  EXPECT_EQ(ChangedWithin(24 * kHours), std::nullopt) << "it is known of no such time";
  const auto first = RunningSeconds();
  WriteFile("/proc/sys/kernel/random/boot_id", "another\n");
  EXPECT_GE(RunningSeconds(), first + first) << "the seconds of this start come on top";
  EXPECT_LE(RunningSeconds(), 2 * first + 60);
  const auto at = [](time_t seconds, time_t clock) {
    return std::to_string(seconds) + " " + std::to_string(clock) + "\n";
  };
  const struct {
    const char* name;
    std::string spans;
    std::optional<time_t> changed;
  } cases[] = {
      {"in step", at(0, now - 200 * kHours) + at(170 * kHours, now - 30 * kHours) + at(180 * kHours, now - 20 * kHours),
       now - 30 * kHours},
      {"of 1970 in between", at(0, now - 200 * kHours) + at(170 * kHours, now - 30 * kHours) + at(180 * kHours, 60),
       60},
      {"of 1970 long ago", at(0, 60) + at(170 * kHours, now - 30 * kHours) + at(180 * kHours, now - 20 * kHours),
       now - 30 * kHours},
      {"started 31 days ahead",
       at(0, now - 950 * kHours) + at(170 * kHours, now - 774 * kHours) + at(180 * kHours, now), now - 774 * kHours},
      {"not for so long", at(180 * kHours, now), std::nullopt},
      {"not to be read", "x", std::nullopt},
  };
  for (const auto& each : cases) {
    WriteFile(file, "another 0 " + std::to_string(200 * kHours) + "\n" + each.spans);
    EXPECT_EQ(ChangedWithin(24 * kHours), each.changed) << each.name;
  }
}

TEST(SetdReports, OfOneNameAtOnceAreAllKeptAndPrivate) {
  std::vector<std::string> files(4);
  {
    const StopFlag goesOn{false};
    std::vector<std::jthread> threads;
    for (std::string& file : files)
      threads.emplace_back([&] {
        std::string problem;
        EXPECT_TRUE(MakeReport("SOUND-A", goesOn, file, problem)) << problem;
      });
  }
  EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size());
  for (const std::string& file : files) EXPECT_EQ(fs::status(SystemPath(file)).permissions(), fs::perms(0600)) << file;
  EXPECT_EQ(fs::status(SystemPath(set_paths::kReportsDir)).permissions(), fs::perms(0700));
}

TEST(SetdPrograms, EndInTimeWithAllThatTheyHaveStarted) {
  const struct {
    const char* script;
    std::chrono::milliseconds limit, longest;
    ProgramEnd end;
    const char* output;
  } kCases[] = {
      {"printf all; exit 0", 30s, 20s, ProgramEnd::kDone, "all"},
      {"printf part; exit 3", 30s, 20s, ProgramEnd::kFailed, "part"},
      {"trap '' TERM; printf stuck; while :; do sleep 1; done", 500ms, 5s, ProgramEnd::kLate, "stuck"},
      {"while :; do echo flood; done", 500ms, 5s, ProgramEnd::kLate, nullptr},
      {"sleep 60 & printf left", 30s, 20s, ProgramEnd::kDone, "left"},
      {"printf told; kill -USR1 $PPID; sleep 60", 30s, 20s, ProgramEnd::kStopped, "told"},
  };
  static std::atomic<bool> stop;
  const auto before = std::signal(SIGUSR1, [](int) { stop = true; });
  for (const auto& each : kCases) {
    stop = false;
    std::string output;
    const auto start = std::chrono::steady_clock::now();
    const ProgramEnd end = RunProgram(
        {"sh", "-c", each.script}, each.limit, [] { return stop.load(); },
        [&](std::string_view more) { output += more; });
    EXPECT_LT(std::chrono::steady_clock::now() - start, each.longest) << each.script;
    EXPECT_EQ(end, each.end) << each.script;
    EXPECT_TRUE(!each.output || output == each.output) << each.script;
  }
  std::signal(SIGUSR1, before);
  const auto missing = RunProgram(
      {"/no/program"}, 1s, [] { return false; }, [](std::string_view) {});
  EXPECT_EQ(missing, ProgramEnd::kNotStarted);
}

TEST(SetdPrivileges, AreGoneForAProcessAndItsProgramsThatMayStillMakeSandboxes) {
  const struct {
    const char* name;
    long number;
    long argument;
  } kCalls[] = {{"keyctl", SYS_keyctl, 9999},
                {"io_uring_setup", SYS_io_uring_setup, 0},
                {"userfaultfd", SYS_userfaultfd, -1},
                {"perf_event_open", SYS_perf_event_open, 0},
                {"process_vm_readv", SYS_process_vm_readv, getpid()}};
  const auto isDenied = [](const auto& call) {
    return syscall(call.number, call.argument, 0, 0, 0, 0, 0) == -1 && errno == EPERM;
  };
  const auto sandbox = [] {
    return RunProcess({"bwrap", "--unshare-all", "--ro-bind", "/", "/", "--proc", "/proc", "true"}).exitCode;
  };
  ExpectEndsWell(Fork([&] {
    // A sandbox of root's would take more.
    ASSERT_TRUE(geteuid() != 0 || setresuid(65534, 65534, 65534) == 0);
    for (const auto& call : kCalls) EXPECT_FALSE(isDenied(call)) << call.name;
    const int before = sandbox();
    DropPrivileges();
    for (const auto& call : kCalls) EXPECT_TRUE(isDenied(call)) << call.name;
    EXPECT_EQ(sandbox(), before);
    EXPECT_EQ(RunProcess({"grep", "-c", "^NoNewPrivs:.1$\\|^Seccomp:.2$", "/proc/self/status"}).out, "2\n");
  }));
}

TEST(SetdDeepClean, RemovesOldFilesOnlyAndNeverThroughALink) {
  const std::string apps = "/tmp/vexilo-apps/", folder = apps + "org.a/";
  const char* const kOutside[] = {"/tmp/org.a/old", "/home/owner/share/precious"};
  for (const char* file : {"old", "new", "folder/old", "mixed/new", "shut/old", "filled/old"})
    WriteFile(folder + file, "x");
  for (const char* file : kOutside) WriteFile(file, "x");
  fs::create_directory_symlink(SystemPath("/home/owner/share"), SystemPath(folder + "link"));
  fs::create_directory_symlink(SystemPath("/home/owner/share"), SystemPath(apps + "org.b"));
  for (const char* each : {"old", "folder/old", "folder", "mixed", "link", "shut/old", "filled/old"})
    SetAge(folder + each, 7200);
  for (const char* file : kOutside) SetAge(file, 7200);
  fs::permissions(SystemPath(folder + "shut"), fs::perms(0500));
  const time_t cutoff = time(nullptr) - 3600;
  EXPECT_EQ(RemoveTemporaryFiles("org.a", cutoff), geteuid() == 0 ? 6 : 5);
  EXPECT_EQ(RemoveTemporaryFiles("org.b", cutoff), 0);
  for (const char* gone : {"old", "folder", "link", "filled/old"}) EXPECT_FALSE(Exists(folder + gone)) << gone;
  for (const char* kept : {"new", "mixed/new", "filled", "shut"}) EXPECT_TRUE(Exists(folder + kept)) << kept;
  for (const char* kept : kOutside) EXPECT_TRUE(Exists(kept)) << kept;
  EXPECT_TRUE(Exists(apps + "org.b"));
  EXPECT_EQ(fs::status(SystemPath(folder + "shut")).permissions(), fs::perms(0500)) << "what stays keeps its mode";
}

// --- Leftovers of the machine ----------------------------------------------------------------------------------------

constexpr time_t kHour = 3600, kDay = 24 * kHour;
const std::string kThumbnails = "/opt/usr/home/owner/.cache/thumbnails/";
const std::string kArchives = set_paths::kPackageArchives + std::string("/");
const std::string kHash = std::string(31, 'a'), kChecksum = std::string(64, '0');

struct Leftover {
  std::string path;
  time_t age;  // seconds
  bool goes;
};

/// Makes the files, then has them and their folders below the third be as old as they say.
void Plant(const std::vector<Leftover>& rows) {
  for (const Leftover& row : rows) WriteFile(row.path, "content");
  for (const Leftover& row : rows) {
    SetAge(row.path, row.age);
    for (std::string folder = fs::path(row.path).parent_path(); folder.size() > 4;
         folder = fs::path(folder).parent_path())
      SetAge(folder, row.age);
  }
}

void ExpectGone(const std::vector<Leftover>& rows) {
  for (const Leftover& row : rows) EXPECT_NE(Exists(row.path), row.goes) << row.path;
}

/// As a program holds what it uses.
FdHandle Hold(const std::string& path, short kind = F_RDLCK) {
  FdHandle file(open(SystemPath(path).c_str(), O_RDWR | O_CLOEXEC));
  struct flock whole {};
  whole.l_type = kind;
  EXPECT_EQ(fcntl(file.get(), F_OFD_SETLK, &whole), 0) << path;
  return file;
}

bool Never() {
  return false;
}

TEST(SetdLeftovers, ThumbnailsThatNobodyLooksAtGo) {
  HasRunFor(40 * kDay);
  const std::string precious = "/home/owner/share/" + kHash + "0.png";
  const std::vector<Leftover> rows = {
      {kThumbnails + "normal/" + kHash + "1.png", 31 * kDay, true},
      {kThumbnails + "normal/" + kHash + "2.png", 29 * kDay, false},
      {kThumbnails + "fail/viewer/" + kHash + "3.png", 31 * kDay, true},
      {kThumbnails + "normal/" + kHash + "4.png", 31 * kDay, false},  // looked at, below
      {kThumbnails + "normal/photo.png", 31 * kDay, false},
      {kThumbnails + kHash + "5.png", 31 * kDay, false},
      {kThumbnails + "own/folder/deep/" + kHash + "6.png", 31 * kDay, false},
      {precious, 31 * kDay, false}};
  Plant(rows);
  const timespec used[2] = {{time(nullptr) - kDay, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, SystemPath(rows[3].path).c_str(), used, 0), 0);
  const std::string link = kThumbnails + "normal/" + kHash + "7.png";
  fs::create_symlink(SystemPath(precious), SystemPath(link));
  SetAge(link, 31 * kDay);
  fs::create_directory_symlink(SystemPath("/home/owner/share"), SystemPath(kThumbnails + "large"));
  const packages::TreeResult removed = RemoveOldThumbnails(Never);
  EXPECT_EQ(removed.error, 0);
  EXPECT_EQ(removed.files, 3);
  EXPECT_FALSE(Exists(link));
  ExpectGone(rows);
}

TEST(SetdLeftovers, DownloadedArchivesGoUnlessTheirToolIsAtWork) {
  const std::vector<Leftover> rows = {{kArchives + "a.deb", 0, true},       {kArchives + "partial/b.deb", 0, true},
                                      {kArchives + "lock", 0, false},       {kArchives + "notes.txt", 0, false},
                                      {kArchives + "mine/c.deb", 0, false}, {kArchives + "partial/mine/d", 0, false},
                                      {"/home/owner/share/e.deb", 0, false}};
  EXPECT_EQ(RemovePackageArchives(Never).error, 0) << "there are none";
  EXPECT_FALSE(Exists(kArchives));
  Plant(rows);
  {
    const FdHandle tool = Hold(kArchives + "lock", F_WRLCK);
    EXPECT_EQ(RemovePackageArchives(Never).error, EAGAIN);
    EXPECT_TRUE(Exists(rows[0].path));
  }
  fs::create_symlink(SystemPath(rows.back().path), SystemPath(kArchives + "f.deb"));
  EXPECT_EQ(RemovePackageArchives(Never).files, 3);
  ExpectGone(rows);
  EXPECT_FALSE(Exists(kArchives + "f.deb"));
}

TEST(SetdLeftovers, OfFlatpakGoWhenNobodyUsesThem) {
  HasRunFor(40 * kDay);
  for (const std::string installation : {"/var/lib/flatpak", "/opt/usr/home/owner/.local/share/flatpak"}) {
    SCOPED_TRACE(installation);
    const std::string temporary = installation + "/repo/tmp/", catalogue = installation + "/appstream/hub/x86_64/";
    const std::vector<Leftover> rows = {{installation + "/.removed/org.a-1/files/bin/a", kHour, true},
                                        {installation + "/.removed/org.b-1/files/.ref", kHour, false},
                                        {installation + "/app/org.a/files/bin/a", 9 * kDay, false},
                                        {installation + "/repo/objects/00/1.file", 9 * kDay, false},
                                        {temporary + "staging-a/1.file", 2 * kDay, true},
                                        {temporary + "staging-b/1.file", 2 * kDay, false},
                                        {temporary + "staging-b-lock", 2 * kDay, false},
                                        {temporary + "staging-c/1.file", 2 * kHour, false},
                                        {temporary + "cache/summary", 9 * kDay, false},
                                        {temporary + "tmpobject-a", 2 * kDay, true},
                                        {temporary + "tmpobject-b", 2 * kHour, false},
                                        {catalogue + "." + kChecksum + "-aBc123/icon", 2 * kDay, true},
                                        {catalogue + "." + kChecksum + "-aBc124/icon", 2 * kHour, false},
                                        {catalogue + kChecksum + "/icon", 9 * kDay, false},
                                        {catalogue + ".active-a1b2c3", 2 * kDay, true},
                                        {"/var/tmp/flatpak-cache-AAAAAA/child-repo-a/1.file", 2 * kDay, true},
                                        {"/var/tmp/flatpak-cache-BBBBBB/child-repo-b-lock", 2 * kDay, false},
                                        {"/var/tmp/flatpak-cache-CCCCCC/child-repo-c/1.file", 2 * kHour, false},
                                        {"/var/tmp/mine/file", 9 * kDay, false}};
    WriteFile(installation + "/repo/.lock", "");
    Plant(rows);
    fs::create_directory_symlink(SystemPath("/var/tmp/mine"), SystemPath(installation + "/.removed/link"));
    const FdHandle runs = Hold(rows[1].path), writes = Hold(temporary + "staging-b-lock", F_WRLCK),
                   fetches = Hold("/var/tmp/flatpak-cache-BBBBBB/child-repo-b-lock", F_WRLCK);
    {
      const FdHandle download = Hold(installation + "/repo/.lock");
      EXPECT_EQ(RemoveFlatpakLeftovers([] { return true; }).files, 0);
      EXPECT_EQ(RemoveFlatpakLeftovers(Never).error, 0);
      EXPECT_TRUE(Exists(temporary + "staging-a/1.file")) << "something is being fetched";
    }
    Plant(rows);
    EXPECT_EQ(RemoveFlatpakLeftovers(Never).error, 0);
    ExpectGone(rows);
  }
}

TEST(SetdLeftovers, OfOtherUsersStay) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files away takes root";
  const std::vector<Leftover> rows = {{kThumbnails + "normal/" + kHash + "1.png", 31 * kDay, false},
                                      {kThumbnails + "normal/" + kHash + "2.png", 31 * kDay, true},
                                      {kArchives + "a.deb", 0, false},
                                      {kArchives + "b.deb", 0, true},
                                      {"/var/lib/flatpak/.removed/org.a-1/files/foreign", 0, false},
                                      {"/var/lib/flatpak/.removed/org.a-1/files/own", 0, true},
                                      {"/opt/usr/home/owner/.local/share/flatpak/.removed/x/y", 0, false},
                                      {"/var/tmp/flatpak-cache-AAAAAA/file", 2 * kDay, false}};
  Plant(rows);
  HasRunFor(40 * kDay);
  for (const std::string& path :
       {rows[0].path, rows[2].path, rows[4].path, std::string("/opt/usr/home/owner/.local/share/flatpak"),
        std::string("/var/tmp/flatpak-cache-AAAAAA")})
    ASSERT_EQ(chown(SystemPath(path).c_str(), 4711, -1), 0);
  for (const auto clean : {RemoveOldThumbnails, RemovePackageArchives, RemoveFlatpakLeftovers})
    EXPECT_EQ(clean(Never).error, EACCES);
  ExpectGone(rows);
}

TEST(SetdDeepClean, DoesWhatTheProfileHasWithinItsTime) {
  HasRunFor(40 * kDay);
  const std::vector<Leftover> rows = {{kThumbnails + "normal/" + kHash + "1.png", 31 * kDay, true},
                                      {kThumbnails + "normal/" + kHash + "2.png", 31 * kDay, true},
                                      {kArchives + "a.deb", 0, true},
                                      {"/var/lib/flatpak/.removed/org.a-1/files/a", 0, true}};
  Plant(rows);
  PlantPackage("org.a", "A");
  WriteFile("/tmp/vexilo-apps/org.a/old", "x");
  SetAge("/tmp/vexilo-apps/org.a/old", 2 * kDay);
  const std::string report = set_paths::kReportsDir + std::string("/a.tar.zst");
  WriteFile(report, "x");
  WriteFile(set_paths::kSetdState + std::string("/reports"), std::to_string(32 * kDay) + " a.tar.zst\n");
  const std::string cache = "/opt/usr/apps/org.a/cache/";
  const StopFlag stop{false};
  int asked = 0;
  const packages::TreeResult cut = RemoveOldThumbnails([&asked] { return asked++ > 0; });
  EXPECT_EQ(cut.files, 1) << "it stops between two";
  EXPECT_EQ(cut.error, ECANCELED);
  asked = 0;
  EXPECT_EQ(packages::ClearCache(*packages::FindByPackageId("org.a"), [&asked] { return asked++ > 2; }), -ECANCELED);
  EXPECT_EQ(packages::MeasureTree(cache).files, 1 + 20 - 3) << "so it does in a cache";
  EXPECT_TRUE(CleanAll(stop, std::chrono::seconds(0)));
  EXPECT_TRUE(Exists("/tmp/vexilo-apps/org.a/old") && packages::MeasureTree(cache).files > 1);
  EXPECT_THAT(Log(),
              testing::HasSubstr("the packages' caches: the time is used up, the rest stays for the next deep clean"));
  WriteFile(set_paths::kSetProfile, "[deep_clean]\nthumbnails=0\npackage_archives=false\nflatpak_leftovers=perhaps\n");
  EXPECT_TRUE(CleanAll(stop));
  EXPECT_EQ(Count(Log(), ": switched off\n"), 3);
  EXPECT_FALSE(Exists("/tmp/vexilo-apps/org.a/old") || Exists(report) || packages::MeasureTree(cache).files > 1);
  EXPECT_TRUE(Exists("/opt/usr/apps/org.a/data/1"));
  WriteFile(set_paths::kSetProfile, "");
  fs::remove_all(SystemPath(set_paths::kPackagesDir + std::string("/org.a")));
  EXPECT_TRUE(CleanAll(stop, std::chrono::seconds(0)));
  for (const char* what : {"old thumbnails", "downloaded package archives", "leftovers of Flatpak"})
    EXPECT_EQ(Count(Log(), what + std::string(": removed 0, freed 0 bytes; the time is used up")), 2) << what;
  for (size_t i = 2; i < rows.size(); ++i) EXPECT_TRUE(Exists(rows[i].path)) << rows[i].path;
  EXPECT_TRUE(CleanAll(stop));
  ExpectGone(rows);
  EXPECT_THAT(Log(), testing::ContainsRegex("deep clean: old thumbnails: removed 1, freed [1-9][0-9]* bytes\n"));
}

// --- What the viewer is asked about ----------------------------------------------------------------------------------

const std::string kJournal = set_paths::kJournals + std::string("/") + std::string(32, 'a') + "/";

const std::string kOtherJournal = set_paths::kJournals + std::string("/") + std::string(32, 'c') + "/";

std::string ArchivedJournal(int number) {
  return kJournal + "system@" + std::string(32, 'b') + "-" + std::string(15, '0') + std::to_string(number) + "-" +
         std::string(15, '0') + std::to_string(number) + ".journal";
}

TEST(Hoards, AreFoundWithTheirSizesAndRemovedEachByItself) {
  constexpr int64_t kMebibyte = 1 << 20;
  const std::string content(3 * kMebibyte / 2, 'x'), dumps = set_paths::kCoreDumps + std::string("/"),
                                                     crashes = set_paths::kCrashReports + std::string("/");
  EXPECT_TRUE(FindHoards().empty());
  WriteFile(set_paths::kJournalSettings, "[Journal]\n#SystemMaxUse=1K\nSystemMaxUse=9G\n");
  WriteFile(set_paths::kJournalSettings + std::string(".d/10.conf"), "[Journal]\n SystemMaxUse = 4.0M \n");
  const struct {
    std::string file;
    std::optional<Hoard> hoard;  // that takes it away
  } kFiles[] = {{ArchivedJournal(1), Hoard::kJournals},
                {ArchivedJournal(2), Hoard::kJournals},
                {ArchivedJournal(3), std::nullopt},
                {kJournal + "system.journal", std::nullopt},
                {kOtherJournal + "system.journal", std::nullopt},
                {dumps + "core.player.1000.abc.42.zst", Hoard::kCoreDumps},
                {dumps + "notes.txt", std::nullopt},
                {crashes + "_usr_bin_player.1000.crash", Hoard::kCoreDumps},
                {kThumbnails + "normal/" + kHash + "1.png", Hoard::kThumbnails},
                {kThumbnails + "normal/mine.png", std::nullopt},
                {kArchives + "a.deb", Hoard::kPackageArchives}};
  for (const auto& each : kFiles) WriteFile(each.file, content);
  WriteFile("/home/owner/share/outside", content);
  fs::create_symlink(SystemPath("/home/owner/share/outside"), SystemPath(dumps + "core.link"));
  std::map<Hoard, int64_t> found;
  for (const Stock& stock : FindHoards()) {
    EXPECT_TRUE(stock.mayRemove) << KeyOf(stock.hoard);
    found[stock.hoard] = stock.bytes / (kMebibyte / 4);
  }
  // Of six mebibytes of journals four may stay, of another machine's all.
  EXPECT_EQ(
      found,
      (std::map<Hoard, int64_t>{
          {Hoard::kJournals, 8}, {Hoard::kCoreDumps, 12}, {Hoard::kThumbnails, 6}, {Hoard::kPackageArchives, 6}}));
  WriteFile(set_paths::kSetProfile, "[deep_clean]\njournals=0\ncore_dumps=no\n");
  EXPECT_EQ(FindHoards().size(), 2u);
  EXPECT_EQ(RemoveHoard(Hoard::kCoreDumps).bytes, 0) << "it is switched off";
  WriteFile(set_paths::kSetProfile, "");
  for (const auto& [hoard, size] : found) {
    const packages::TreeResult removed = RemoveHoard(hoard);
    EXPECT_EQ(removed.error, 0) << KeyOf(hoard);
    EXPECT_GE(removed.bytes / (kMebibyte / 4), size) << KeyOf(hoard);
    for (const auto& each : kFiles) {
      if (each.hoard == hoard || !each.hoard) {
        EXPECT_NE(Exists(each.file), each.hoard.has_value()) << each.file;
      }
    }
  }
  EXPECT_TRUE(Exists("/home/owner/share/outside"));
  EXPECT_TRUE(FindHoards().empty());
}

TEST(Hoards, OfOthersStayAndSaySo) {
  if (geteuid() != 0) GTEST_SKIP() << "giving files away takes root";
  const std::string own = set_paths::kCrashReports + std::string("/a.crash"), other = own + ".other.crash";
  for (const std::string& file : {own, other, set_paths::kCoreDumps + std::string("/core.a"), ArchivedJournal(1)})
    WriteFile(file, std::string(100 << 20, 'x'));
  ASSERT_EQ(chown(SystemPath(own).c_str(), 4711, -1), 0);
  fs::permissions(SystemPath(set_paths::kCrashReports), fs::perms(01777));
  ExpectEndsWell(Fork([&] {
    ASSERT_EQ(setresuid(4711, 4711, 4711), 0);
    for (const Stock& stock : FindHoards()) {
      // Of the two reports there his own counts, of the system's dumps all.
      EXPECT_FALSE(stock.mayRemove) << KeyOf(stock.hoard);
      EXPECT_EQ(stock.bytes >> 20, stock.hoard == Hoard::kJournals ? 36 : 200) << KeyOf(stock.hoard);
    }
    EXPECT_EQ(FindHoards().size(), 2u);
    EXPECT_EQ(RemoveHoard(Hoard::kCoreDumps).error, EACCES);
    EXPECT_EQ(RemoveHoard(Hoard::kJournals).error, EACCES);
  }));
  EXPECT_FALSE(Exists(own));
  EXPECT_TRUE(Exists(other) && Exists(set_paths::kCoreDumps + std::string("/core.a")) && Exists(ArchivedJournal(1)));
}

}  // namespace
