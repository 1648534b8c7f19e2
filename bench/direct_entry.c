// The shell in one executable, as it was built before the launcher: the window
// shell is linked in and runs at once, with no bus name claimed first. For
// comparing first launches only.
extern void vanto_run_window_shell(int argc, char** argv);

int main(int argc, char** argv) {
    vanto_run_window_shell(argc, argv);
    return 0;
}
