// Hiding URL passwords for display: of one URL and of every URL in a free text.
#include "url/url_mask.h"

#include <gtest/gtest.h>

#include <string>

#include "url/local_path.h"
#include "url/url_address.h"

namespace tellweir {
namespace {

TEST(UrlMask, HidesThePasswordAsTheParserReadsIt) {
    struct Case {
        std::string_view url;
        std::string_view shown;
    };
    const Case cases[] = {
        {"ftp://user:secret@host/", "ftp://user:****@host/"},
        {"http://u:p@proxy:3128", "http://u:****@proxy:3128"},
        {"socks5://U:P@proxy.test", "socks5://U:****@proxy.test"},
        // The first ':' starts the password and the last '@' ends it.
        {"ftp://User:Pa:SS@Host:2121/dir/f.txt", "ftp://User:****@Host:2121/dir/f.txt"},
        {"http://u:p@ss@h/x", "http://u:****@h/x"},
        {"http://:pw@host/", "http://:****@host/"},
        // Without a scheme the text is read as the lenient parser reads it.
        {"joe:pw@ftp.site.test/f", "joe:****@ftp.site.test/f"},
        {"https://u:p@h\\dir", "https://u:****@h\\dir"},
        // Nothing to hide: no password, an empty one, a port, or '@' and ':' after the host.
        {"http://joe@host/", "http://joe@host/"},
        {"http://joe:@host/", "http://joe:@host/"},
        {"http://joe@host:8080/", "http://joe@host:8080/"},
        {"http://a@b@host/", "http://a@b@host/"},
        {"https://h/p?q=a:b@c/d", "https://h/p?q=a:b@c/d"},
        {"http://host:81/u:p@x", "http://host:81/u:p@x"},
        {"/home/joe/a:b@c.txt", "/home/joe/a:b@c.txt"},
        {"c:pw@x.txt", "c:pw@x.txt"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const std::string shown = MaskUrlPassword(c.url);
        EXPECT_EQ(shown, c.shown);
        // Whatever the parser takes as the password of a URL is what was hidden, and nothing
        // else.
        CUrlAddress before, after;
        std::string pathBefore, pathAfter;
        if (IsLocalPath(c.url) || !ParseUrl(c.url, false, before, pathBefore)) continue;
        ASSERT_TRUE(ParseUrl(shown, false, after, pathAfter));
        EXPECT_EQ(after.password, before.password.empty() ? "" : kMaskedSecret);
        after.password = before.password;
        EXPECT_EQ(after, before);
        EXPECT_EQ(pathAfter, pathBefore);
    }
}

TEST(UrlMask, HidesEveryPasswordInAFreeText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"Open In Shell \"http://u:pw@h/a\" then ftp://v:x:y@g:21/b.",
         "Open In Shell \"http://u:****@h/a\" then ftp://v:****@g:21/b."},
        {"via socks5://u:pw@proxy and http://h/?next=http://w:z@k/",
         "via socks5://u:****@proxy and http://h/?next=http://w:****@k/"},
        // Without a scheme nothing in free text counts as a URL.
        {"joe:pw@host and a time 12:00 @ noon", "joe:pw@host and a time 12:00 @ noon"},
        {"http://joe@h/ http:// ://", "http://joe@h/ http:// ://"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(MaskUrlPasswordsInText(text), shown) << text;
}

}  // namespace
}  // namespace tellweir
