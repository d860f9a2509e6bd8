# Sourced (not run) by scripts/run and bench/session.sh: the ordinary account
# a run as root starts the program as, since the program refuses the
# superuser, and the virtual X display it runs on where there is none.

# account_create ACCOUNT SHELL: makes ACCOUNT, with a home and the login shell
# SHELL, where it is missing (one at a time: useradd gives up rather than wait
# for another's lock on the account files). Sets account_home, and
# account_run_as to the command line that runs a command as the account.
account_create() {
  id "$1" >/dev/null 2>&1 || flock /tmp/zorva-accounts.lock useradd --create-home --shell "$2" "$1"
  account_home=$(getent passwd "$1" | cut -d: -f6)
  account_run_as=(runuser -u "$1" --)
}

# Runs a command on a virtual X display of its own: a free display number, a
# screen of 1024 × 768.
account_virtual_display=(xvfb-run -a -s "-screen 0 1024x768x24")
