// The least a Windows program can do: start and end. Under Wine its exec ->
// exit is the floor a second launch of the shell is compared with.
int main(void) { return 0; }
