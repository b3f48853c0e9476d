"""A desktop's authentication agent, as the test's own: registered with the real polkitd for one
process (Kovalin's), it receives each request for a password as a desktop's dialog would and
holds it open until the test answers, by typing a password (through polkit's own
polkit-agent-helper-1, as every agent does) or by dismissing it (the dialog's Cancel).

Run as the user whose process it answers for; it prints one JSON line per event on standard
output ({"event": "ready"}, {"event": "asked", ...}, {"event": "cancelled"},
{"event": "answered", ...}) and reads one command per line on standard input: "dismiss" or
"password TEXT". It ends when its standard input closes.

    python3 polkit_agent.py PID [LOCALE]"""

import json
import os
import pwd
import subprocess
import sys
import threading

from gi.repository import Gio, GLib

AGENT_PATH = "/org/kovalin/test/AuthenticationAgent"
AGENT_HELPER = "/usr/lib/polkit-1/polkit-agent-helper-1"
INTERFACE = """
<node>
  <interface name="org.freedesktop.PolicyKit1.AuthenticationAgent">
    <method name="BeginAuthentication">
      <arg type="s" name="action_id" direction="in"/>
      <arg type="s" name="message" direction="in"/>
      <arg type="s" name="icon_name" direction="in"/>
      <arg type="a{ss}" name="details" direction="in"/>
      <arg type="s" name="cookie" direction="in"/>
      <arg type="a(sa{sv})" name="identities" direction="in"/>
    </method>
    <method name="CancelAuthentication">
      <arg type="s" name="cookie" direction="in"/>
    </method>
  </interface>
</node>
"""


def say(event, **facts):
    print(json.dumps({"event": event, **facts}), flush=True)


def start_time(pid):
    with open(f"/proc/{pid}/stat") as f:
        return int(f.read().rsplit(")", 1)[1].split()[19])


class Agent:
    def __init__(self):
        self.open = {}  # cookie -> the request's invocation, while its dialog would be open

    def on_call(self, connection, sender, path, interface, method, parameters, invocation):
        if method == "BeginAuthentication":
            action, message, icon, details, cookie, identities = parameters.unpack()
            self.open[cookie] = invocation
            say("asked", action=action, message=message, icon=icon, cookie=cookie,
                identities=[kind for kind, _ in identities])
        elif method == "CancelAuthentication":
            (cookie,) = parameters.unpack()
            pending = self.open.pop(cookie, None)
            if pending is not None:
                pending.return_dbus_error("org.freedesktop.PolicyKit1.Error.Cancelled",
                                          "withdrawn")
            invocation.return_value(None)
            say("cancelled", cookie=cookie)

    def answer(self, command):
        """Answers the request open longest (there is one at a time, as a desktop shows)."""
        if not self.open:
            say("nothing-to-answer", command=command.split()[0])
            return
        cookie = next(iter(self.open))
        invocation = self.open.pop(cookie)
        if command == "dismiss":
            invocation.return_dbus_error("org.freedesktop.PolicyKit1.Error.Cancelled",
                                         "dismissed by the user")
            say("answered", how="dismissed")
            return
        password = command.split(" ", 1)[1]
        user = pwd.getpwuid(os.getuid()).pw_name
        # polkit's helper checks the password with PAM and tells polkitd itself.
        helper = subprocess.Popen([AGENT_HELPER, user], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        helper.stdin.write(cookie + "\n")
        helper.stdin.flush()
        outcome = "FAILURE"
        for line in helper.stdout:
            if line.startswith("PAM_PROMPT_ECHO"):
                helper.stdin.write(password + "\n")
                helper.stdin.flush()
            elif line.strip() in ("SUCCESS", "FAILURE"):
                outcome = line.strip()
                break
        helper.stdin.close()
        helper.wait()
        invocation.return_value(None)
        say("answered", how="password", outcome=outcome)


def main():
    pid = int(sys.argv[1])
    locale = sys.argv[2] if len(sys.argv) > 2 else "C.UTF-8"
    bus = Gio.bus_get_sync(Gio.BusType.SYSTEM, None)
    agent = Agent()
    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)
    bus.register_object(AGENT_PATH, node.interfaces[0], agent.on_call, None, None)
    subject = ("unix-process", {"pid": GLib.Variant("u", pid),
                                "start-time": GLib.Variant("t", start_time(pid))})
    bus.call_sync("org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
                  "org.freedesktop.PolicyKit1.Authority", "RegisterAuthenticationAgent",
                  GLib.Variant("((sa{sv})ss)", (subject, locale, AGENT_PATH)), None,
                  Gio.DBusCallFlags.NONE, -1, None)
    loop = GLib.MainLoop()

    def commands():
        for line in sys.stdin:
            if line.strip():
                GLib.idle_add(lambda command=line.strip(): agent.answer(command) and False)
        GLib.idle_add(loop.quit)
    threading.Thread(target=commands, daemon=True).start()
    say("ready")
    loop.run()


if __name__ == "__main__":
    main()
