// libskyconf.so: the cloud client library. Its exported interface is added
// beside this file; the transport below it comes from skyconf_core.
