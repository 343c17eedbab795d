# Sourced by scripts/demo for examples/names.ums: the demo's domain ACME, and
# an NT user Nowak, whose name is what best-fit substitution would make of
# the "Ńowak" the script creates. Nowak's password must never change.
. "$here/examples/demo-domain.sh"
ntpass 'Nowak-Old-1' add-user DC1 Nowak --full-name "Piotr Nowak"
