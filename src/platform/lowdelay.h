// Low-delay TCP connections for the embedded browser.
//
// Qt 5's HTTP client (under the browser's QNetworkAccessManager) writes a
// request's headers and its body in two sends, and offers no way to reach its
// sockets to switch Nagle's algorithm off (Qt 5.15 left the channel's
// LowDelayOption commented out). On a connection already in use the body then
// waits for the site's delayed acknowledgement of the headers, some 40 ms.
//
// Once enabled, every TCP connection that this process opens from then on is
// made with TCP_NODELAY set, so each send leaves at once. The option is set
// where every connection begins: this module defines the C library's
// `connect`, which the program's own definition overrides for every library in
// the process (Qt's socket engine included); it sets the option on a TCP
// socket just before passing the call on to the C library unchanged. Nothing
// else about a connection changes: what is sent, when a connection is opened
// or reused, TLS.
#pragma once

// From now on, TCP connections that the process opens are low-delay.
// Idempotent; also links the interposed `connect` into the program.
void EnableLowDelayConnections();

// How many TCP connections were made low-delay so far (for tests).
int LowDelayConnections();
